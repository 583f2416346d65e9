// Converts a shaped frame of any decoded format (8 or 10 bits, 4:2:0, 4:2:2,
// 4:4:4, RGB) to the job's picture: bottom-up 32-bit BGR0 of the plan's size,
// scaled into its active area (libswscale, bicubic). The YUV matrix is the
// frame's own (BT.709, BT.601, BT.2020, SMPTE 240M) or, unflagged, BT.709
// from 720 lines up and BT.601 below; the encoder then codes BT.601.
#pragma once
#include <cstdint>
#include <vector>

#include "AVILib/packed_target.h"
#include "AVILib/yuv_scaler.h"
#include "base/picture_plan.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;
struct SwsContext;

namespace morvane {

// The libswscale coefficient set for a frame's matrix flag; unflagged, by its
// line count (the shorter side, so that a turned picture counts alike).
int swsMatrixOf(AVColorSpace space, int32_t lines);

class PicturePlacer {
public:
    PicturePlacer() = default;
    ~PicturePlacer() { close(); }
    PicturePlacer(const PicturePlacer&) = delete;
    PicturePlacer& operator=(const PicturePlacer&) = delete;

    // width x height: the whole picture; the frame fills the active area.
    void open(const PicturePlan& plan);
    void close();
    bool place(const AVFrame& frame);
    const uint8_t* picture() const { return picture_.data(); }
    int32_t width() const { return plan_.width; }
    int32_t height() const { return plan_.height; }

private:
    PicturePlan plan_;
    SwsContext* context_ = nullptr;
    YuvScaler yuvScaler_;
    PackedTarget target_;
    std::vector<uint8_t> picture_;
};

}  // namespace morvane
