// Kernel slots: process-wide function pointers for every kernel family of the
// video encoder (colour conversion, subsampling, transforms, quantisers, block
// matching), filled from the processor variant and the instruction set.
#pragma once
#include <cstdint>

#include "video/colour_convert.h"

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

// The instruction set of the packed kernel forms. It never changes a value:
// each packed form gives exactly its plain twin's result.
enum class InstructionSet : int32_t { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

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

// Chroma subsampling of a plane (colour_convert_subsample.h).
using SubsampleFn = void (*)(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                             bool siting);
// The fast quantisers (quantise.h).
using QuantiseIntraFn = bool (*)(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                                 const uint32_t* weightMagic, int32_t mquant, bool mpeg1);
using QuantiseNonIntraFn = bool (*)(int16_t* block, const uint16_t* matrix,
                                    const uint16_t* reciprocal, int32_t mquant, bool mpeg1);

// The block-matching kernels that have slots; a MotionKernelSet
// (motion_kernels.h) fills them as one.
struct BlockMatchSlots {
    SadHalfPelFn sadHalfPel;
    SseHalfPelFn sseHalfPel;
    BidirectionalFn sadBidirectional;
    BidirectionalFn sseBidirectional;
    BlockVarianceFn blockVariance;
    SadSubsampledFn sadSubsampled;
};

struct KernelSlots : BlockMatchSlots {
    ForwardDctFn forwardDct;
    ForwardDctBlocksFn forwardDctBlocks;  // the forwardDct slot's values
    InverseDctFn inverseDct;
    SubtractPredictionFn subtractPrediction;
    ConvertRowFn convertRow;
    SubsampleFn subsampleHorizontal;
    SubsampleFn subsampleVertical;
    QuantiseIntraFn quantiseIntra;
    QuantiseNonIntraFn quantiseNonIntra;  // the fast form; variant 0 uses the exact one
};

struct KernelState {
    uint32_t cpuFeatures;
    KernelVariant variant;
    InstructionSet instructionSet;
    KernelSlots slots;
};

KernelState& kernelState();
inline const KernelSlots& kernels() { return kernelState().slots; }

uint32_t detectProcessor();
KernelVariant chooseKernelVariant(uint32_t features);
// The widest instruction set of this processor: the one place that asks it
// for extensions beyond the identification bits.
InstructionSet detectInstructionSet();
// Detects the processor, sets the variant and the instruction set and fills
// every slot. The environment variable MORVANE_KERNEL_VARIANT forces a
// variant (0..4) or narrows the instruction set (plain, sse2, avx2).
void initKernelVariant();

void initForwardDct();
void initInverseDct();
// The forward DCTs, inverseDct, subtractPrediction, the colour conversion,
// the subsamplers and the quantisers.
void selectTransformKernels();
void selectMotionKernels();  // the six block-matching slots

}  // namespace morvane
