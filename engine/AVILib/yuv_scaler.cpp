/*
 * Resizes planar YUV pictures, keeping the scaling context and the output frame between calls so
 * that a run of equal pictures sets them up once. The object owns both, and a returned frame is
 * overwritten or freed by later calls.
 */
#include "AVILib/yuv_scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace morvane {

YuvScaler::~YuvScaler() {
    sws_freeContext(context_);
    av_frame_free(&scaled_);
}

bool YuvScaler::reserve(AVPixelFormat format, int32_t width, int32_t height) {
    if (scaled_ && scaled_->width == width && scaled_->height == height &&
        scaled_->format == format)
        return true;
    av_frame_free(&scaled_);
    scaled_ = av_frame_alloc();
    if (!scaled_) return false;
    scaled_->width = width;
    scaled_->height = height;
    scaled_->format = format;
    if (av_frame_get_buffer(scaled_, 0) == 0) return true;
    // Without this, the next call would find matching sizes on a frame that has no planes.
    av_frame_free(&scaled_);
    return false;
}

const AVFrame* YuvScaler::scale(const AVFrame& picture, AVPixelFormat format, int32_t width,
                                int32_t height) {
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUV422P &&
        format != AV_PIX_FMT_YUV444P)
        return nullptr;
    // Returns the same context while the parameters are unchanged, otherwise frees it and makes
    // another.
    context_ = sws_getCachedContext(context_, picture.width, picture.height, format, width, height,
                                    format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!context_ || !reserve(format, width, height)) return nullptr;
    sws_scale(context_, picture.data, picture.linesize, 0, picture.height, scaled_->data,
              scaled_->linesize);
    return scaled_;
}

}  // namespace morvane
