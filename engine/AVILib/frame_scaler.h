// Scales the source's 32-bit pictures (libswscale, bicubic) into the active
// area of a larger black picture: the disc presets' picture of a source whose
// size the disc does not accept.
#pragma once
#include <cstdint>
#include <vector>

#include "base/picture_plan.h"

struct SwsContext;

namespace morvane {

class FrameScaler {
public:
    FrameScaler() = default;
    ~FrameScaler() { close(); }
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;

    // False (nothing to scale) unless the plan scales and the scaler opens.
    // sourceWidth x sourceHeight: the pictures scale() is given; when that is
    // already the plan's active size (a decoder scaled them) they are only placed.
    bool open(const PicturePlan& plan, int32_t sourceWidth, int32_t sourceHeight);
    void close();
    bool isOpen() const { return open_; }
    // Scales a bottom-up BGR0 picture of the source size; returns the picture
    // of the plan's size (bottom-up BGR0, stride width x 4), valid until the next call.
    const uint8_t* scale(const uint8_t* source);
    const uint8_t* picture() const { return picture_.data(); }
    int32_t width() const { return plan_.width; }
    int32_t height() const { return plan_.height; }

private:
    SwsContext* context_ = nullptr;  // null when the pictures come at the active size
    bool open_ = false;
    PicturePlan plan_;
    int32_t sourceWidth_ = 0, sourceHeight_ = 0;
    std::vector<uint8_t> picture_;
};

}  // namespace morvane
