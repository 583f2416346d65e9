/*
 * Runs a libswscale conversion so that whole-group writes stay inside the rows they belong to.
 * Widths divisible by 16 go straight to the caller's rows; others go through padded_, which is
 * kept between calls and resized to fit.
 */
#include "AVILib/packed_target.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace morvane {
namespace {
constexpr int kGroup = 16;  // pixels libswscale's converters write at a time
}

bool PackedTarget::convert(SwsContext* context, const uint8_t* const planes[],
                           const int strides[], int sourceHeight, uint8_t* firstRow,
                           ptrdiff_t stride, int width, int height) {
    if (width % kGroup == 0) {
        uint8_t* target[4] = {firstRow, nullptr, nullptr, nullptr};
        const int targetStride[4] = {int(stride), 0, 0, 0};
        return sws_scale(context, planes, strides, 0, sourceHeight, target, targetStride) > 0;
    }
    // A width of 20 is padded to 32 pixels, 128 bytes a row, of which the copy below takes the
    // first 80.
    const int paddedStride = (width + kGroup - 1) / kGroup * kGroup * 4;
    padded_.resize(size_t(paddedStride) * size_t(height));
    uint8_t* target[4] = {padded_.data(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {paddedStride, 0, 0, 0};
    if (sws_scale(context, planes, strides, 0, sourceHeight, target, targetStride) <= 0)
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(firstRow + ptrdiff_t(y) * stride, padded_.data() + size_t(y) * paddedStride,
                    size_t(width) * 4);
    return true;
}

}  // namespace morvane
