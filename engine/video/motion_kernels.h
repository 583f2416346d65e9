// The six block-matching kernels of motion estimation in their plain and
// packed forms. Packed forms give the plain values whenever the result is
// below the limit; at or above it both return some value >= the limit.
#pragma once
#include <cstdint>

#include "video/kernels.h"

namespace morvane {

// Largest sum any kernel can return below its early exit; used as "no limit".
constexpr int32_t kNoSadLimit = 65536;

struct MotionKernelSet {
    SadHalfPelFn sadHalfPel;
    SseHalfPelFn sseHalfPel;
    BidirectionalFn sadBidirectional;
    BidirectionalFn sseBidirectional;
    BlockVarianceFn blockVariance;
    SadSubsampledFn sadSubsampled;
};

const MotionKernelSet& plainMotionKernels();
const MotionKernelSet& sse2MotionKernels();
// Null when the processor has no AVX2.
const MotionKernelSet* avx2MotionKernels();

}  // namespace morvane
