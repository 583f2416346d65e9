// Processor identification, variant choice and the transform kernel slots.
#include "video/kernels.h"

#include <cstdlib>
#include <cstring>

#include "base/run_context.h"
#include "video/colour_convert_subsample.h"
#include "video/cpu_features.h"
#include "video/dct.h"
#include "video/quantise.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define MORVANE_X86 1
#endif

namespace morvane {

// One zero-initialised instance, created on first use, holds the detected features, the choices
// and the kernel slots for the whole program.
KernelState& kernelState() {
    static KernelState state{};
    return state;
}

CpuIdentity readCpuIdentity() {
    CpuIdentity id;
#ifdef MORVANE_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Without a usable CPUID the default identity is returned, and cpuFeaturesFrom turns an
    // unavailable one into no features at all.
    if (!__get_cpuid(0, &a, &b, &c, &d)) return id;
    id.available = true;
    id.maxStandard = a;
    // CPUID returns the vendor text in the register order EBX, EDX, ECX, hence the swapped last
    // two copies.
    std::memcpy(id.vendor, &b, 4);
    std::memcpy(id.vendor + 4, &d, 4);
    std::memcpy(id.vendor + 8, &c, 4);
    id.vendor[12] = '\0';
    if (id.maxStandard == 0) return id;
    __cpuid(1, a, b, c, d);
    id.signature = a;
    id.standardEdx = d;
    __cpuid(0x80000000, a, b, c, d);
    id.maxExtended = a;
    // Leaf 0x80000001 is read only if the processor reports it; otherwise extendedEdx keeps its
    // default.
    if (id.maxExtended > 0x80000000u) {
        __cpuid(0x80000001, a, b, c, d);
        id.extendedEdx = d;
    }
    // Every x86-64 system keeps SSE state, so the SSE probe cannot fault here.
    id.sseExecutes = true;
#endif
    return id;
}

namespace {

// The feature argument may combine several flags: bit 25 below sets both integer SIMD and SSE.
uint32_t bitIf(uint32_t word, int bit, uint32_t feature) {
    return ((word >> bit) & 1u) ? feature : 0u;
}

}  // namespace

// Depends on the identity alone and does not query the processor, so the same identity gives the
// same flags.
uint32_t cpuFeaturesFrom(const CpuIdentity& id) {
    if (!id.available) return 0;
    uint32_t f = kCpuIdUsable;
    if (id.maxStandard != 0) {
        f |= kCpuStandardQuery;
        const uint32_t edx = id.standardEdx;
        f |= bitIf(edx, 4, kCpuTimeStamp) | bitIf(edx, 23, kCpuMmx) | bitIf(edx, 15, kCpuCmov) |
             bitIf(edx, 12, kCpuMtrr) | bitIf(edx, 25, kCpuIntegerSimd | kCpuSse);
        if (id.maxExtended > 0x80000000u) {
            f |= kCpuExtendedQuery;
            const uint32_t ext = id.extendedEdx;
            f |= bitIf(ext, 31, kCpu3DNow);
            if (std::strcmp(id.vendor, "AuthenticAMD") == 0) {
                f |= bitIf(ext, 30, kCpu3DNowExt);
                // This vendor has processors with the integer SIMD instructions but no SSE, which
                // they announce in extended bit 22.
                if (!(f & kCpuIntegerSimd)) f |= bitIf(ext, 22, kCpuIntegerSimd);
                // The low 12 bits hold family, model and stepping. 0x58C lies in the range, while
                // 0x580, an earlier stepping of the same model, does not.
                const uint32_t model = id.signature & 0xFFFu;
                if (model >= 0x588u && model < 0x600u) f |= kCpuAmdK6_2;
            }
        }
    }
    // Only the SSE flag is dropped; integer SIMD stays, as it does not need the SSE register
    // state.
    if ((f & kCpuSse) && !id.sseExecutes) f &= ~uint32_t{kCpuSse};
    return f;
}

uint32_t detectProcessor() { return cpuFeaturesFrom(readCpuIdentity()); }

// The order of the tests is the priority, and the numbers are labels rather than ranks: a
// processor with MMX and integer SIMD but no 3DNow gets 3, and one that also has plain 3DNow gets
// 2.
KernelVariant chooseKernelVariant(uint32_t features) {
    if (features & kCpu3DNowExt) return 4;
    if (features & kCpu3DNow) return 2;
    if (features & kCpuIntegerSimd) return 3;
    if (features & kCpuMmx) return 1;
    return 0;
}

// On x86 this never answers plain, so the plain kernels are reached there only through the
// environment override.
InstructionSet detectInstructionSet() {
#ifdef MORVANE_X86
    return __builtin_cpu_supports("avx2") ? InstructionSet::kAvx2 : InstructionSet::kSse2;
#else
    return InstructionSet::kPlain;
#endif
}

namespace {

// A named instruction set no wider than the processor's; other names keep it.
InstructionSet narrowedInstructionSet(const char* name, InstructionSet widest) {
    // The index is cast to InstructionSet, so this order must match the enum's values. Asking for
    // "avx2" where SSE2 is the widest gives min(2, 1), which is SSE2.
    const char* names[] = {"plain", "sse2", "avx2"};
    for (int32_t i = 0; i < 3; ++i) {
        if (std::strcmp(name, names[i]) == 0)
            return static_cast<InstructionSet>(std::min(i, static_cast<int32_t>(widest)));
    }
    return widest;
}

}  // namespace

// Detection comes first, then the override, then slot selection, which reads both results. The
// run's settings should be in place beforehand, because the reference setting is read during
// selection.
void initKernelVariant() {
    KernelState& k = kernelState();
    k.cpuFeatures = detectProcessor();
    k.variant = chooseKernelVariant(k.cpuFeatures);
    k.instructionSet = detectInstructionSet();
    const char* forced = std::getenv("MORVANE_KERNEL_VARIANT");
    // A single digit 0 to 4 replaces the variant without checking it against the detected
    // features. Any other text is tried as an instruction set name, so one variable overrides one
    // of the two choices, not both.
    if (forced && forced[0] >= '0' && forced[0] <= '4' && forced[1] == '\0') {
        k.variant = forced[0] - '0';
    } else if (forced) {
        k.instructionSet = narrowedInstructionSet(forced, k.instructionSet);
    }
    selectTransformKernels();
    selectMotionKernels();
}

namespace {

// Looks up the slot for each block of 64 values, so it follows whichever single-block transform is
// installed.
void forwardDctEach(int16_t* blocks, int32_t count) {
    for (int32_t b = 0; b < count; ++b) kernels().forwardDct(blocks + 64 * b);
}

}  // namespace

namespace {

// Later assignments override earlier ones, which is why the reference choice comes last.
void selectDcts(KernelSlots& s, KernelVariant variant, InstructionSet set, bool reference) {
    const bool rounding = variant == 2 || variant == 4;
    s.forwardDctBlocks = forwardDctEach;
    if (set == InstructionSet::kPlain) {
        s.forwardDct = variant == 0 ? forwardDctLlmPlain
                       : rounding   ? forwardDctAp922RoundPlain
                                    : forwardDctAp922TruncPlain;
        s.inverseDct = variant == 0 ? inverseDctChenWangPlain : inverseDctMatrixPlain;
        s.subtractPrediction = subtractPredictionPlain;
    }
#ifdef MORVANE_X86
    const bool avx2 = set == InstructionSet::kAvx2;
    // Variant 0 uses these SSE2 transforms even when AVX2 is selected.
    if (set != InstructionSet::kPlain && variant == 0) {
        s.forwardDct = forwardDctLlmSse2;
        s.inverseDct = inverseDctChenWangSse2;
        s.subtractPrediction = subtractPredictionPlain;
    } else if (set != InstructionSet::kPlain) {
        s.forwardDct = rounding ? forwardDctAp922RoundSse2 : forwardDctAp922TruncSse2;
        // AVX2 serves only the multi-block slot; the single-block slot keeps the SSE2 form, and
        // under SSE2 the loop set above remains.
        if (avx2)
            s.forwardDctBlocks = rounding ? forwardDctAp922RoundAvx2 : forwardDctAp922TruncAvx2;
        s.inverseDct = avx2 ? inverseDctMatrixAvx2 : inverseDctMatrixSse2;
        s.subtractPrediction = subtractPredictionSse2;
    }
#endif
    // The multi-block slot has to be reset as well, or an AVX2 routine chosen above would bypass
    // the reference transform.
    if (reference) {
        s.forwardDct = forwardDctReference;
        s.forwardDctBlocks = forwardDctEach;
        s.inverseDct = inverseDctChenWangPlain;
#ifdef MORVANE_X86
        if (set != InstructionSet::kPlain) s.inverseDct = inverseDctChenWangSse2;
#endif
    }
}

// Colour conversion, subsampling and the quantisers.
void selectPictureKernels(KernelSlots& s, KernelVariant variant, InstructionSet set,
                          bool reference) {
    // Portable defaults fill every slot first, so a path that overrides nothing still leaves them
    // usable.
    s.convertRow = convertRowInteger;
    s.subsampleHorizontal = subsampleHorizontalPlain;
    s.subsampleVertical = subsampleVerticalPlain;
    s.quantiseIntra = quantiseIntraFast;
    s.quantiseNonIntra = quantiseNonIntraFast;
#ifdef MORVANE_X86
    if (set == InstructionSet::kSse2) {
        // Variant 0 keeps the integer row conversion, although its other picture kernels are still
        // the packed ones.
        if (variant != 0) s.convertRow = convertRowSse2;
        s.subsampleHorizontal = subsampleHorizontalSse2;
        s.subsampleVertical = subsampleVerticalSse2;
        s.quantiseIntra = quantiseIntraFastSse2;
        s.quantiseNonIntra = quantiseNonIntraFastSse2;
    } else if (set == InstructionSet::kAvx2) {
        if (variant != 0) s.convertRow = convertRowAvx2;
        s.subsampleHorizontal = subsampleHorizontalAvx2;
        s.subsampleVertical = subsampleVerticalAvx2;
        s.quantiseIntra = quantiseIntraFastAvx2;
        s.quantiseNonIntra = quantiseNonIntraFastAvx2;
    }
#else
    (void)variant;
    (void)set;
#endif
    // Reference mode replaces only the colour conversion here; subsampling and quantisers stay as
    // chosen.
    if (reference) s.convertRow = convertRowDouble;
}

}  // namespace

// Fills the slots from the current state and settings, so a later change to either needs another
// call to take effect.
void selectTransformKernels() {
    KernelState& k = kernelState();
    const bool reference = encodingRun().params.referenceRoutines != 0;
    selectDcts(k.slots, k.variant, k.instructionSet, reference);
    selectPictureKernels(k.slots, k.variant, k.instructionSet, reference);
}

}  // namespace morvane
