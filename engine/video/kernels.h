// Kernel slots: process-wide function pointers for the transform and block
// matching kernels, filled once per sequence from the processor variant.
#pragma once
#include <cstdint>

namespace morvane {

// CPU feature word bits (detectProcessor).
enum CpuFeature : uint32_t {
    kCpuIdUsable = 0x0001,
    kCpuStandardQuery = 0x0002,
    kCpuExtendedQuery = 0x0004,
    kCpuTimeStamp = 0x0010,
    kCpuMmx = 0x0020,
    kCpuCmov = 0x0040,
    kCpu3DNow = 0x0080,
    kCpu3DNowExt = 0x0100,
    kCpuIntegerSimd = 0x0200,
    kCpuSse = 0x0400,
    kCpuAmdK6_2 = 0x0800,
    kCpuMtrr = 0x1000,
};

// 0 plain, 1 MMX, 2 3DNow!, 3 integer SIMD, 4 extended 3DNow!.
using KernelVariant = int32_t;

using ForwardDctFn = void (*)(int16_t* block);
using InverseDctFn = void (*)(int16_t* block);
using SubtractPredictionFn = void (*)(const uint8_t* prediction, const uint8_t* current,
                                      int32_t rowStride, int16_t* block);
using SadHalfPelFn = int32_t (*)(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                                 int32_t halfX, int32_t halfY, int32_t rows, int32_t limit);
using SseHalfPelFn = int32_t (*)(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                                 int32_t halfX, int32_t halfY, int32_t rows);
using BidirectionalFn = int32_t (*)(const uint8_t* forward, const uint8_t* backward,
                                    const uint8_t* block, int32_t rowStride, int32_t forwardHalfX,
                                    int32_t forwardHalfY, int32_t backwardHalfX,
                                    int32_t backwardHalfY, int32_t rows);
using BlockVarianceFn = int32_t (*)(const uint8_t* block, int32_t rowStride);
using SadSubsampledFn = int32_t (*)(const uint8_t* block, const uint8_t* reference,
                                    int32_t rowStride, int32_t limit);

// The forward DCT of `count` consecutive blocks.
using ForwardDctBlocksFn = void (*)(int16_t* blocks, int32_t count);

struct KernelSlots {
    ForwardDctFn forwardDct;
    ForwardDctBlocksFn forwardDctBlocks;  // the forwardDct slot's values
    InverseDctFn inverseDct;
    SubtractPredictionFn subtractPrediction;
    SadHalfPelFn sadHalfPel;
    SseHalfPelFn sseHalfPel;
    BidirectionalFn sadBidirectional;
    BidirectionalFn sseBidirectional;
    BlockVarianceFn blockVariance;
    SadSubsampledFn sadSubsampled;
};

struct KernelState {
    uint32_t cpuFeatures;
    KernelVariant variant;
    KernelSlots slots;
};

KernelState& kernelState();
inline const KernelSlots& kernels() { return kernelState().slots; }

uint32_t detectProcessor();
KernelVariant chooseKernelVariant(uint32_t features);
// Detects the processor and sets the variant; the environment variable
// MORVANE_KERNEL_VARIANT (0..4) forces one.
void initKernelVariant();

void initForwardDct();
void initInverseDct();
void selectTransformKernels();  // the forward DCTs, inverseDct, subtractPrediction
void selectMotionKernels();     // the six block-matching slots

}  // namespace morvane
