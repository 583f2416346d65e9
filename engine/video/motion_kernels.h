// The block-matching kernels of motion estimation in their plain and packed
// forms: the six of the kernel slots, and the bulk kernels that measure many
// positions of one search at once. Packed forms give the plain values
// whenever the result is below the limit; at or above it both return some
// value >= the limit. The bulk kernels have no limit and are exact.
#pragma once
#include <cstdint>

#include "video/kernels.h"

namespace morvane {

// Largest sum any kernel can return below its early exit; used as "no limit".
constexpr int32_t kNoSadLimit = 65536;

// Exact SADs of the 4x4 block against every position of a columns x rows
// area of a subsampled picture (reference = its top-left position), written
// row by row into out with outStride. The pre-search reads its spiral from
// this map: the same values as sadSubsampled below any limit. It may read up
// to 32 bytes past the last row of the area.
using SadSubsampledMapFn = void (*)(const uint8_t* block, const uint8_t* reference,
                                    int32_t rowStride, int32_t columns, int32_t rows, uint16_t* out,
                                    int32_t outStride);
constexpr int32_t kSubsampledOverread = 32;

// Exact SADs of the 16 x blockRows block against every position of a
// columns x rows area of a full-pel plane (reference = its top-left
// position), written row by row into out with outStride; block and plane
// share rowStride. The full-pel refinement reads its spiral from this map: the
// same values as sadHalfPel without halves, below any limit. Reads nothing
// outside the 16 x blockRows blocks of the area's positions.
using SadFullPelMapFn = void (*)(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                                 int32_t blockRows, int32_t columns, int32_t rows, uint16_t* out,
                                 int32_t outStride);

// SADs of the 16 x rows block against the nine half-pel positions around
// the full-pel corner `reference`, without a limit: out[3 * (dy + 1) + dx + 1]
// for half-pel offsets dx, dy in {-1, 0, 1}, each equal to sadHalfPel at that
// position. Reads the row above and the row below the block and one sample
// left and right of every row.
using SadHalfPelNeighboursFn = void (*)(const uint8_t* reference, const uint8_t* block,
                                        int32_t rowStride, int32_t rows, int32_t* out);

// Rank of the offset (dx, dy) in the spiral of the searches: inner rings
// first, ring j = max(|dx|, |dy|) clockwise from its top-left corner (right
// along the top edge, down the right, left along the bottom, up the left).
inline int32_t spiralRank(int32_t dx, int32_t dy) {
    const int32_t j = dx < 0 ? -dx : dx, k = dy < 0 ? -dy : dy, ring = j > k ? j : k;
    if (ring == 0) return 0;
    int32_t along;
    if (dy == -ring && dx < ring) {
        along = dx + ring;
    } else if (dx == ring && dy < ring) {
        along = 3 * ring + dy;
    } else if (dy == ring && dx > -ring) {
        along = 5 * ring - dx;
    } else {
        along = 7 * ring - dy;
    }
    return (2 * ring - 1) * (2 * ring - 1) + along;
}

// The first minimum of a columns x rows area of a SAD map in spiral order
// around (cx, cy), given relative to the area and possibly outside it: the
// smallest SAD and, of its positions, the one of smallest spiralRank. A
// spiral over the area that replaces its best only by a strictly smaller SAD
// ends there. Its position is sought only when the SAD is below limit, else
// (cx, cy) stands in; an empty area gives {kNoSadLimit, cx, cy}.
struct MapMinimum {
    int32_t sad, x, y;
};
// The packed forms' second pass: of the 16-bit lanes set in a byte mask (two
// bits a lane, as movemask gives them) for the positions from `index` on, in
// raster order of an area `columns` wide, the one of smallest spiral rank
// below `rank` becomes found's position.
inline void keepFirstInSpiral(uint32_t laneBytes, int32_t index, int32_t columns, int32_t cx,
                              int32_t cy, MapMinimum& found, int32_t& rank) {
    for (uint32_t m = laneBytes & 0x55555555u; m != 0; m &= m - 1) {
        const int32_t at = index + __builtin_ctz(m) / 2;
        const int32_t x = at % columns, y = at / columns;
        const int32_t r = spiralRank(x - cx, y - cy);
        if (r < rank) {
            found.x = x;
            found.y = y;
            rank = r;
        }
    }
}
using FirstMinimumFn = MapMinimum (*)(const uint16_t* sads, int32_t stride, int32_t columns,
                                      int32_t rows, int32_t cx, int32_t cy, int32_t limit);

// The subsampled picture of the pre-search, w4 x h4 from a luma plane of
// `width` bytes a row: each output is (sum of a 4x4 block + 8) >> 4. The
// sum of the outputs and of their squares come back for the activity.
struct SampleSums {
    int64_t sum, squares;
};
using SubsampleQuarterFn = SampleSums (*)(const uint8_t* luma, int32_t width, int32_t w4,
                                          int32_t h4, uint8_t* out);
// Output x of the row whose four luma rows start at rows.
inline int32_t quarterSample(const uint8_t* rows, int32_t width, int32_t x) {
    int32_t sum = 8;
    for (int32_t k = 0; k < 4; ++k) {
        const uint8_t* p = rows + k * width + 4 * x;
        sum += p[0] + p[1] + p[2] + p[3];
    }
    return sum >> 4;
}

// The sum of an 8x8 block read every rowStride bytes and of its squares.
using BlockSums8Fn = SampleSums (*)(const uint8_t* block, int32_t rowStride);

struct MotionKernelSet : BlockMatchSlots {
    SadSubsampledMapFn sadSubsampledMap;
    SadFullPelMapFn sadFullPelMap;
    SadHalfPelNeighboursFn sadHalfPelNeighbours;
    FirstMinimumFn firstMinimum;
    SubsampleQuarterFn subsampleQuarter;
    BlockSums8Fn blockSums8;
};

const MotionKernelSet& plainMotionKernels();
const MotionKernelSet& sse2MotionKernels();
// Only for a processor with AVX2 (detectInstructionSet).
const MotionKernelSet& avx2MotionKernels();

// The set chosen by selectMotionKernels(); the bulk kernels have no slot of
// their own and are read from here.
const MotionKernelSet& selectedMotionKernels();

}  // namespace morvane
