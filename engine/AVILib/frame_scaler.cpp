#include "AVILib/frame_scaler.h"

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
    context_ = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGR0, plan.activeWidth,
                              plan.activeHeight, AV_PIX_FMT_BGR0, SWS_BICUBIC | SWS_ACCURATE_RND,
                              nullptr, nullptr, nullptr);
    // The bars are black (0, 0, 0 becomes Y 16, Cb and Cr 128) and never written again.
    if (context_) picture_.assign(size_t(plan.width) * size_t(plan.height) * 4, 0);
    return context_ != nullptr;
}

void FrameScaler::close() {
    sws_freeContext(context_);
    context_ = nullptr;
    std::vector<uint8_t>().swap(picture_);
}

// Both pictures are bottom-up; the bars are symmetric, so scaling the rows as
// stored puts the picture in the same place as scaling it upright.
const uint8_t* FrameScaler::scale(const uint8_t* source) {
    if (!context_) return nullptr;
    const int stride = plan_.width * 4;
    const uint8_t* in[4] = {source, nullptr, nullptr, nullptr};
    const int inStride[4] = {sourceWidth_ * 4, 0, 0, 0};
    uint8_t* out[4] = {picture_.data() + size_t(plan_.activeY) * stride + size_t(plan_.activeX) * 4,
                       nullptr, nullptr, nullptr};
    const int outStride[4] = {stride, 0, 0, 0};
    sws_scale(context_, in, inStride, 0, sourceHeight_, out, outStride);
    return picture_.data();
}

}  // namespace morvane
