// Padding and the chroma subsampling filters, plain form.
#include "video/colour_convert_subsample.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "video/colour_convert_filters.h"

namespace morvane {

namespace {

// Extends planes to a larger size by repeating their edge samples, and halves their width or
// height with weighted tap filters. The horizontal and vertical paths both pick a tap table, clamp
// each tap position to the valid samples and send the sum through one rounding step. Source and
// destination must not overlap, because later outputs still read samples that earlier outputs
// would have overwritten.
inline uint8_t clip(int32_t sum) {
    // Clamping is needed even for flat input: the co-sited taps sum to 514, so 255 gives (131070 +
    // 256) >> 9 = 256, cut to 255. Negative weights can also push a sum below 0.
    return static_cast<uint8_t>(std::clamp((sum + 256) >> 9, 0, 255));
}

void horizontalRow(const uint8_t* src, int32_t width, uint8_t* dst, const SubsampleFilter& f) {
    for (int32_t i = 0; i < width; i += 2) {
        int32_t sum = 0;
        for (int t = 0; t < f.taps; ++t)
            sum += f.weight[t] * src[std::clamp(i + f.offset[t], 0, width - 1)];
        dst[i / 2] = clip(sum);
    }
}

// One output row from the rows base + offset, clamped to lo..hi.
void verticalRow(const uint8_t* src, int32_t width, int32_t base, int32_t lo, int32_t hi,
                 const SubsampleFilter& f, uint8_t* dst) {
    const uint8_t* row[kMaxFilterTaps];
    // The clamp depends only on the tap, so the row pointers are found once per output row. For
    // fields, lo and hi share the field's parity: with height 8, top field base 4 and offset 12,
    // row 16 becomes 6, still a top row.
    for (int t = 0; t < f.taps; ++t)
        row[t] = src + static_cast<std::ptrdiff_t>(std::clamp(base + f.offset[t], lo, hi)) * width;
    for (int32_t x = 0; x < width; ++x) {
        int32_t sum = 0;
        for (int t = 0; t < f.taps; ++t) sum += f.weight[t] * row[t][x];
        dst[x] = clip(sum);
    }
}

}  // namespace

void padPlane(uint8_t* plane, int32_t usedWidth, int32_t usedHeight, int32_t width,
              int32_t height) {
    for (int32_t y = 0; y < usedHeight; ++y) {
        uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * width;
        // Reads the last used sample, so usedWidth and usedHeight must be at least 1. This pass
        // comes first so that the row copied downwards below is already filled to its full width.
        std::memset(row + usedWidth, row[usedWidth - 1], width - usedWidth);
    }
    const uint8_t* last = plane + static_cast<std::ptrdiff_t>(usedHeight - 1) * width;
    for (int32_t y = usedHeight; y < height; ++y)
        std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * width, last, width);
}

void subsampleHorizontalPlain(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                              bool coSited) {
    const SubsampleFilter& f = coSited ? kFilterCoSited : kFilterBetween;
    for (int32_t y = 0; y < height; ++y)
        horizontalRow(src + static_cast<std::ptrdiff_t>(y) * width, width,
                      dst + static_cast<std::ptrdiff_t>(y) * (width / 2), f);
}

void subsampleVerticalPlain(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                            bool fieldBased) {
    forEachVerticalOutput(
        height, fieldBased,
        [&](int32_t base, int32_t lo, int32_t hi, const SubsampleFilter& f, int32_t out) {
            verticalRow(src, width, base, lo, hi, f,
                        dst + static_cast<std::ptrdiff_t>(out) * width);
        });
}

}  // namespace morvane
