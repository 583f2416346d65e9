#include "AVILib/frame_scaler.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace morvane {

bool FrameScaler::open(const PicturePlan& plan, int32_t sourceWidth, int32_t sourceHeight) {
    close();
    if (!plan.scale || sourceWidth <= 0 || sourceHeight <= 0) return false;
    plan_ = plan;
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    const bool placed = sourceWidth == plan.activeWidth && sourceHeight == plan.activeHeight;
    if (!placed) {
        context_ = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGR0, plan.activeWidth,
                                  plan.activeHeight, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr,
                                  nullptr, nullptr);
        if (!context_) return false;
    }
    // The bars are black (0, 0, 0 becomes Y 16, Cb and Cr 128) and never written again.
    picture_.assign(size_t(plan.width) * size_t(plan.height) * 4, 0);
    open_ = true;
    return true;
}

void FrameScaler::close() {
    sws_freeContext(context_);
    context_ = nullptr;
    open_ = false;
    std::vector<uint8_t>().swap(picture_);
}

// Both pictures are bottom-up; the bars are symmetric, so scaling the rows as
// stored puts the picture in the same place as scaling it upright.
const uint8_t* FrameScaler::scale(const uint8_t* source) {
    if (!open_) return nullptr;
    const int stride = plan_.width * 4;
    if (!context_) {
        const size_t rowBytes = size_t(plan_.activeWidth) * 4;
        for (int32_t y = 0; y < plan_.activeHeight; ++y)
            std::memcpy(picture_.data() + size_t(plan_.activeY + y) * stride +
                            size_t(plan_.activeX) * 4,
                        source + size_t(y) * rowBytes, rowBytes);
        return picture_.data();
    }
    const uint8_t* in[4] = {source, nullptr, nullptr, nullptr};
    const int inStride[4] = {sourceWidth_ * 4, 0, 0, 0};
    uint8_t* out[4] = {picture_.data() + size_t(plan_.activeY) * stride + size_t(plan_.activeX) * 4,
                       nullptr, nullptr, nullptr};
    const int outStride[4] = {stride, 0, 0, 0};
    sws_scale(context_, in, inStride, 0, sourceHeight_, out, outStride);
    return picture_.data();
}

}  // namespace morvane
