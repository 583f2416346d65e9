// Padding and the chroma subsampling filters.
#include "video/colour_convert_subsample.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace morvane {

namespace {

constexpr int kMaxTaps = 12;

struct Filter {
    int taps;
    int offset[kMaxTaps];  // position of each tap relative to the output's base sample
    int weight[kMaxTaps];
};

// Half-sample siting between samples i and i + 1.
constexpr Filter kBetween = {12,
                             {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6},
                             {5, 11, -21, -37, 70, 228, 228, 70, -37, -21, 11, 5}};
// Co-sited with sample i; the taps sum to 514.
constexpr Filter kCoSited = {7, {-5, -3, -1, 0, 1, 3, 5}, {22, -52, 159, 256, 159, -52, 22}};
// Field filters on frame rows: top field from row j, bottom field from row j + 1.
constexpr Filter kTopField = {12,
                              {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12},
                              {8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, 2}};
constexpr Filter kBottomField = {12,
                                 {13, 11, 9, 7, 5, 3, 1, -1, -3, -5, -7, -9},
                                 {8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, 2}};

inline uint8_t clip(int32_t sum) { return static_cast<uint8_t>(std::clamp((sum + 256) >> 9, 0, 255)); }

// One output sample from src[base + offset * step], positions clamped to lo..hi.
inline uint8_t filterClamped(const uint8_t* src, const Filter& f, int32_t base, int32_t lo, int32_t hi,
                             int32_t step) {
    int32_t sum = 0;
    for (int t = 0; t < f.taps; ++t) sum += f.weight[t] * src[std::clamp(base + f.offset[t], lo, hi) * step];
    return clip(sum);
}

void horizontalRow(const uint8_t* src, int32_t width, uint8_t* dst, const Filter& f) {
    const int32_t reachLeft = 5, reachRight = f.offset[f.taps - 1];
    for (int32_t i = 0; i < width; i += 2) {
        if (i < reachLeft || i + reachRight >= width) {
            dst[i / 2] = filterClamped(src, f, i, 0, width - 1, 1);
            continue;
        }
        int32_t sum = 0;
        for (int t = 0; t < f.taps; ++t) sum += f.weight[t] * src[i + f.offset[t]];
        dst[i / 2] = clip(sum);
    }
}

// dst row = filter over the rows at base + offsets (clamped to lo..hi, stepping by rowStep).
void verticalRow(const uint8_t* src, int32_t width, int32_t base, int32_t lo, int32_t hi,
                 const Filter& f, uint8_t* __restrict dst) {
    const uint8_t* row[kMaxTaps];
    for (int t = 0; t < f.taps; ++t) row[t] = src + static_cast<std::ptrdiff_t>(std::clamp(base + f.offset[t], lo, hi)) * width;
    for (int32_t x = 0; x < width; ++x) {
        int32_t sum = 0;
        for (int t = 0; t < f.taps; ++t) sum += f.weight[t] * row[t][x];
        dst[x] = clip(sum);
    }
}

}  // namespace

void padPlane(uint8_t* plane, int32_t usedWidth, int32_t usedHeight, int32_t width, int32_t height) {
    for (int32_t y = 0; y < usedHeight; ++y) {
        uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * width;
        std::memset(row + usedWidth, row[usedWidth - 1], width - usedWidth);
    }
    const uint8_t* last = plane + static_cast<std::ptrdiff_t>(usedHeight - 1) * width;
    for (int32_t y = usedHeight; y < height; ++y) std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * width, last, width);
}

void subsampleHorizontal(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, bool coSited) {
    const Filter& f = coSited ? kCoSited : kBetween;
    for (int32_t y = 0; y < height; ++y)
        horizontalRow(src + static_cast<std::ptrdiff_t>(y) * width, width, dst + static_cast<std::ptrdiff_t>(y) * (width / 2), f);
}

void subsampleVertical(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, bool fieldBased) {
    if (!fieldBased) {
        for (int32_t j = 0; j < height; j += 2)
            verticalRow(src, width, j, 0, height - 1, kBetween, dst + static_cast<std::ptrdiff_t>(j / 2) * width);
        return;
    }
    // Rows of the top field are even, of the bottom field odd.
    for (int32_t j = 0; j + 3 < height; j += 4) {
        verticalRow(src, width, j, 0, height - 2, kTopField, dst + static_cast<std::ptrdiff_t>(j / 2) * width);
        verticalRow(src, width, j, 1, height - 1, kBottomField, dst + static_cast<std::ptrdiff_t>(j / 2 + 1) * width);
    }
}

}  // namespace morvane
