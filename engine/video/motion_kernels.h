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

struct MotionKernelSet : BlockMatchSlots {
    SadSubsampledMapFn sadSubsampledMap;
    SadFullPelMapFn sadFullPelMap;
    SadHalfPelNeighboursFn sadHalfPelNeighbours;
};

const MotionKernelSet& plainMotionKernels();
const MotionKernelSet& sse2MotionKernels();
// Only for a processor with AVX2 (detectInstructionSet).
const MotionKernelSet& avx2MotionKernels();

// The set chosen by selectMotionKernels(); the bulk kernels have no slot of
// their own and are read from here.
const MotionKernelSet& selectedMotionKernels();

}  // namespace morvane
