// Plain block-matching kernels and the selection of the motion kernel slots.
#include "video/motion_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace morvane {
namespace {

// One row of 16 predicted samples at r with the half-pel flags: the rounded
// mean of 1, 2 or 4 reference samples. The flags are tested once per row.
inline void predictRow(const uint8_t* r, int32_t stride, int32_t hx, int32_t hy, uint8_t* out) {
    // Formed on every call but read only when hy is set, so without a vertical half the row after
    // the last one need not be readable.
    const uint8_t* below = r + stride;
    if (!hx && !hy) {
        for (int x = 0; x < 16; ++x) out[x] = r[x];
    } else if (!hy) {
        // Reads 17 samples, r[0] to r[16]. Halves round up: 10 and 11 give (21 + 1) >> 1 = 11.
        for (int x = 0; x < 16; ++x) out[x] = uint8_t((r[x] + r[x + 1] + 1) >> 1);
    } else if (!hx) {
        for (int x = 0; x < 16; ++x) out[x] = uint8_t((r[x] + below[x] + 1) >> 1);
    } else {
        // The four samples are summed before the single rounding. Averaging two rounded means
        // would differ: 0, 0, 0, 1 gives 3 >> 2 = 0 here, but 1 when the pairs are rounded first.
        for (int x = 0; x < 16; ++x)
            out[x] = uint8_t((r[x] + r[x + 1] + below[x] + below[x + 1] + 2) >> 2);
    }
}

inline int32_t rowSad(const uint8_t* p, const uint8_t* b) {
    int32_t sum = 0;
    for (int x = 0; x < 16; ++x) sum += std::abs(p[x] - b[x]);
    return sum;
}

// At most 16 * 255 * 255 = 1040400 a row, so a 16-row block stays far below the int32_t range.
inline int32_t rowSse(const uint8_t* p, const uint8_t* b) {
    int32_t sum = 0;
    for (int x = 0; x < 16; ++x) sum += (p[x] - b[x]) * (p[x] - b[x]);
    return sum;
}

int32_t sadHalfPelPlain(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                        int32_t halfX, int32_t halfY, int32_t rows, int32_t limit) {
    int32_t sum = 0;
    const bool fullPel = !halfX && !halfY;
    uint8_t p[16];
    for (int32_t y = 0; y < rows; ++y) {
        predictRow(reference + y * rowStride, rowStride, halfX, halfY, p);
        sum += rowSad(p, block + y * rowStride);
        // Only full-pel positions stop early, and the partial sum returned is then already at or
        // above limit. Half-pel positions always return the exact sum, whatever the limit, so
        // callers must still compare the result themselves.
        if (fullPel && sum >= limit) return sum;
    }
    return sum;
}

int32_t sseHalfPelPlain(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                        int32_t halfX, int32_t halfY, int32_t rows) {
    int32_t sum = 0;
    uint8_t p[16];
    for (int32_t y = 0; y < rows; ++y) {
        predictRow(reference + y * rowStride, rowStride, halfX, halfY, p);
        sum += rowSse(p, block + y * rowStride);
    }
    return sum;
}

// The mean of the forward and backward predictions, row by row, measured by rowMeasure.
template <int32_t (*rowMeasure)(const uint8_t*, const uint8_t*)>
int32_t bidirectionalPlain(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                           int32_t rowStride, int32_t fhx, int32_t fhy, int32_t bhx, int32_t bhy,
                           int32_t rows) {
    int32_t sum = 0;
    uint8_t f[16], b[16];
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t row = y * rowStride;
        predictRow(forward + row, rowStride, fhx, fhy, f);
        predictRow(backward + row, rowStride, bhx, bhy, b);
        // Each direction has already been rounded to 8 bits by predictRow, and this mean rounds up
        // once more: 10 and 13 give 12. The result overwrites f, which is refilled on the next
        // row.
        for (int x = 0; x < 16; ++x) f[x] = uint8_t((f[x] + b[x] + 1) >> 1);
        sum += rowMeasure(f, block + row);
    }
    return sum;
}

// The square of the sum needs 64 bits: a white block sums to 65280.
int32_t blockVariancePlain(const uint8_t* block, int32_t rowStride) {
    int64_t sum = 0, squares = 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t v = block[y * rowStride + x];
            sum += v;
            squares += v * v;
        }
    }
    // The sum of squared deviations from the mean, not divided by 256, so it is on the scale of a
    // 16x16 squared error. Half the samples 0 and half 2: sum 256, squares 512, result 512 -
    // (65536 >> 8) = 256. A flat block gives 0.
    return static_cast<int32_t>(squares - ((sum * sum) >> 8));
}

// The block comes first and the reference second, the reverse of sadHalfPelPlain; both are read
// with the same stride.
int32_t sadSubsampledPlain(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                           int32_t limit) {
    int32_t sum = 0;
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            sum += std::abs(reference[y * rowStride + x] - block[y * rowStride + x]);
        }
        if (sum >= limit) return sum;
    }
    return sum;
}

void sadSubsampledMapPlain(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                           int32_t columns, int32_t rows, uint16_t* out, int32_t outStride) {
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            // Sixteen differences sum to at most 4080, so the limit is never reached and the value
            // fits 16 bits.
            out[y * outStride + x] = static_cast<uint16_t>(
                sadSubsampledPlain(block, reference + y * rowStride + x, rowStride, kNoSadLimit));
        }
    }
}

void sadFullPelMapPlain(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                        int32_t blockRows, int32_t columns, int32_t rows, uint16_t* out,
                        int32_t outStride) {
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            // For up to 16 block rows the sum is at most 65280, which stays below kNoSadLimit and
            // fits uint16_t, so each entry is the full SAD. More rows could wrap.
            out[y * outStride + x] = static_cast<uint16_t>(sadHalfPelPlain(
                reference + y * rowStride + x, block, rowStride, 0, 0, blockRows, kNoSadLimit));
        }
    }
}

void sadHalfPelNeighboursPlain(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                               int32_t rows, int32_t* out) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            // A half-pel step back starts one sample earlier with the half flag set.
            const uint8_t* p = reference + (dy < 0 ? -rowStride : 0) + (dx < 0 ? -1 : 0);
            // The index runs row by row from the upper left: dy = -1, dx = 1 lands in out[2], the
            // full-pel centre in out[4], and dy = 1, dx = 0 in out[7].
            out[3 * (dy + 1) + dx + 1] =
                sadHalfPelPlain(p, block, rowStride, dx != 0, dy != 0, rows, kNoSadLimit);
        }
    }
}

MapMinimum firstMinimumPlain(const uint16_t* sads, int32_t stride, int32_t columns, int32_t rows,
                             int32_t cx, int32_t cy, int32_t limit) {
    // One above the largest uint16_t, so any entry replaces it and an empty area leaves it
    // unchanged.
    int32_t smallest = kNoSadLimit;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            smallest = std::min<int32_t>(smallest, sads[y * stride + x]);
    MapMinimum found = {smallest, cx, cy};
    // No position is sought for a SAD that cannot beat the caller's best; the centre is returned
    // with it.
    if (smallest >= limit) return found;
    int32_t rank = INT32_MAX;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            if (sads[y * stride + x] != smallest) continue;
            // Equal SADs are settled by spiral rank, not raster order. With ties at offsets (-1,
            // 0) and (1, 0), the scan meets the left one first, but its rank is 8 against 4, so
            // the right one wins.
            const int32_t r = spiralRank(x - cx, y - cy);
            if (r < rank) {
                found = {smallest, x, y};
                rank = r;
            }
        }
    }
    return found;
}

SampleSums subsampleQuarterPlain(const uint8_t* luma, int32_t width, int32_t w4, int32_t h4,
                                 uint8_t* out) {
    SampleSums sums = {0, 0};
    for (int32_t y = 0; y < h4; ++y) {
        for (int32_t x = 0; x < w4; ++x) {
            // The ptrdiff_t factor makes the row offset be computed in pointer width. Each output
            // uses four luma rows and four columns, so 4 * w4 must not exceed width, nor 4 * h4
            // the plane's rows.
            const int32_t v = quarterSample(luma + std::ptrdiff_t{4} * y * width, width, x);
            // The rounded mean is at most (4080 + 8) >> 4 = 255, so the cast loses nothing. Output
            // rows are packed w4 apart, without padding.
            out[y * w4 + x] = static_cast<uint8_t>(v);
            sums.sum += v;
            sums.squares += v * v;
        }
    }
    return sums;
}

SampleSums blockSums8Plain(const uint8_t* block, int32_t rowStride) {
    SampleSums sums = {0, 0};
    for (int32_t y = 0; y < 8; ++y, block += rowStride) {
        for (int32_t x = 0; x < 8; ++x) {
            sums.sum += block[x];
            sums.squares += block[x] * block[x];
        }
    }
    return sums;
}

// Returns the pointer itself by reference so that selectMotionKernels() can replace it. It starts
// at the plain set, so selectedMotionKernels() is usable before any selection.
const MotionKernelSet*& selectedSet() {
    static const MotionKernelSet* set = &plainMotionKernels();
    return set;
}

}  // namespace

const MotionKernelSet& selectedMotionKernels() { return *selectedSet(); }

const MotionKernelSet& plainMotionKernels() {
    // The entries follow declaration order, the BlockMatchSlots base first. Both bidirectional
    // forms have the same type, so swapping them would compile and silently exchange SAD and
    // squared error.
    static const MotionKernelSet set = {sadHalfPelPlain,
                                        sseHalfPelPlain,
                                        bidirectionalPlain<rowSad>,
                                        bidirectionalPlain<rowSse>,
                                        blockVariancePlain,
                                        sadSubsampledPlain,
                                        sadSubsampledMapPlain,
                                        sadFullPelMapPlain,
                                        sadHalfPelNeighboursPlain,
                                        firstMinimumPlain,
                                        subsampleQuarterPlain,
                                        blockSums8Plain};
    return set;
}

void selectMotionKernels() {
    const MotionKernelSet* set = &plainMotionKernels();
    const InstructionSet packed = kernelState().instructionSet;
    // The AVX2 set is asked for only when that instruction set is recorded. Variant 0, or any
    // other instruction set, keeps the plain kernels.
    if (kernelState().variant != 0 && packed == InstructionSet::kAvx2) set = &avx2MotionKernels();
    if (kernelState().variant != 0 && packed == InstructionSet::kSse2) set = &sse2MotionKernels();
    // Copies just the BlockMatchSlots part of the set; the bulk kernels are reached through the
    // pointer stored next. Update both together, so that slot callers and bulk callers use the
    // same set.
    static_cast<BlockMatchSlots&>(kernelState().slots) = *set;
    selectedSet() = set;
}

}  // namespace morvane
