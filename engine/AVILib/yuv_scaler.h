// Scales decoded planar YUV pictures to another size in their own format
// (libswscale, bicubic): the first of the two passes that turn a decoded
// picture of another size into the disc's picture. Scaling in YUV and then
// converting at the new size costs half of one scaling conversion to RGB.
#pragma once
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace morvane {

class YuvScaler {
public:
    YuvScaler() = default;
    ~YuvScaler();
    YuvScaler(const YuvScaler&) = delete;
    YuvScaler& operator=(const YuvScaler&) = delete;

    // picture's planes, read as format, scaled to width x height; valid until
    // the next call. Null when format is not planar 4:2:0, 4:2:2 or 4:4:4, or
    // when the scaler or its picture cannot be had.
    const AVFrame* scale(const AVFrame& picture, AVPixelFormat format, int32_t width,
                         int32_t height);

private:
    bool reserve(AVPixelFormat format, int32_t width, int32_t height);

    SwsContext* context_ = nullptr;
    AVFrame* scaled_ = nullptr;
};

}  // namespace morvane
