#include "container_source/picture_placer.h"

#include <algorithm>

#include "AVILib/pixel_range.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace morvane {
namespace {

// Chroma interpolated for every output pixel and exact rounding: libswscale's
// faster RGB output (and its table converter between pictures of one size) is
// 4 levels off on some colours, this one within a level or two.
constexpr int kScaleFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;

}  // namespace

int swsMatrixOf(AVColorSpace space, int32_t lines) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_FCC:
            return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return lines >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

void PicturePlacer::open(const PicturePlan& plan) {
    close();
    plan_ = plan;
    if (!plan_.scale) {  // the source's own size, filling the picture
        plan_.activeX = plan_.activeY = 0;
        plan_.activeWidth = plan_.width;
        plan_.activeHeight = plan_.height;
    }
    // The bars are black (0, 0, 0 becomes Y 16, Cb and Cr 128) and never written again.
    picture_.assign(size_t(plan_.width) * size_t(plan_.height) * 4, 0);
}

void PicturePlacer::close() {
    sws_freeContext(context_);
    context_ = nullptr;
    std::vector<uint8_t>().swap(picture_);
}

bool PicturePlacer::place(const AVFrame& original) {
    if (picture_.empty() || original.width <= 0 || original.height <= 0) return false;
    bool fullRange = original.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = withoutJpegRange(AVPixelFormat(original.format), &fullRange);
    // Planar 8-bit pictures are scaled in YUV first: converting the smaller
    // picture to RGB costs a fraction of converting while scaling.
    const AVFrame* scaled =
        original.width != plan_.activeWidth || original.height != plan_.activeHeight
            ? yuvScaler_.scale(original, format, plan_.activeWidth, plan_.activeHeight)
            : nullptr;
    const AVFrame& frame = scaled ? *scaled : original;
    context_ = sws_getCachedContext(context_, frame.width, frame.height, format, plan_.activeWidth,
                                    plan_.activeHeight, AV_PIX_FMT_BGR0, kScaleFlags, nullptr,
                                    nullptr, nullptr);
    if (!context_) return false;
    const int* source = sws_getCoefficients(
        swsMatrixOf(original.colorspace, std::min(original.width, original.height)));
    const int* rgb = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(context_, source, fullRange, rgb, 1, 0, 1 << 16, 1 << 16);
    // Bottom-up rows: the active area's top row is stored activeY rows below the buffer's end.
    const ptrdiff_t stride = ptrdiff_t(plan_.width) * 4;
    uint8_t* top = picture_.data() + (plan_.height - 1 - plan_.activeY) * stride +
                   ptrdiff_t(plan_.activeX) * 4;
    return target_.convert(context_, frame.data, frame.linesize, frame.height, top, -stride,
                           plan_.activeWidth, plan_.activeHeight);
}

}  // namespace morvane
