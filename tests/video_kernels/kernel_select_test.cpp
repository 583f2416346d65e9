// Processor identification bits, the variant choice and the transform slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_random.h"
#include "job/encoding_run.h"
#include "video/colour_convert_subsample.h"
#include "video/cpu_features.h"
#include "video/dct.h"
#include "video/kernels.h"
#include "video/motion_kernels.h"
#include "video/quantise.h"

namespace morvane {
namespace {

// Checks how raw processor identification data becomes feature bits, how those bits choose a
// kernel variant from 0 to 4, and whether the kernel slots then filled in compute the right
// values. The first tests feed hand-built identities to the pure decision functions, and the next
// compares real detection with the compiler's builtins. The environment tests and the slot test
// work on the process-wide kernel state instead, so they save settings first and put them back
// afterwards. A change to that state reaches the slots only after initKernelVariant or
// selectTransformKernels has run.
constexpr uint32_t kEdxTsc = 1u << 4, kEdxMtrr = 1u << 12, kEdxCmov = 1u << 15;
constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse = 1u << 25;
constexpr uint32_t kExt3DNow = 1u << 31, kExt3DNowExt = 1u << 30, kExtMmxExt = 1u << 22;

// Builds an identity in which both the standard and the extended query are reachable; callers
// lower a limit afterwards to close one of them. The strcpy needs a vendor text that fits the
// field with its terminator.
CpuIdentity identity(const char* vendor, uint32_t edx, uint32_t ext, uint32_t signature = 0x6A0) {
    CpuIdentity id;
    id.available = true;
    std::strcpy(id.vendor, vendor);
    id.maxStandard = 1;
    id.signature = signature;
    id.standardEdx = edx;
    id.maxExtended = 0x80000001;
    id.extendedEdx = ext;
    return id;
}

TEST(CpuFeatures, BitsAndVariantForTypicalProcessors) {
    struct Case {
        const char* name;
        CpuIdentity id;
        uint32_t features;
        KernelVariant variant;
    };
    // Left at its defaults, this identity must yield no feature bits at all, not even
    // kCpuIdUsable.
    CpuIdentity noCpuId;
    CpuIdentity noStandard = identity("GenuineIntel", kEdxMmx, 0);
    // With the standard query out of reach, neither the MMX bit nor the extended level set by the
    // helper may count: only kCpuIdUsable is expected.
    noStandard.maxStandard = 0;
    CpuIdentity noExtended = identity("AuthenticAMD", kEdxMmx, kExt3DNow | kExt3DNowExt);
    // One below 0x80000001, the level that supplies the extended bits, so both 3DNow! bits must be
    // ignored and the choice falls back to variant 1.
    noExtended.maxExtended = 0x80000000;
    CpuIdentity sseWithoutOs = identity("GenuineIntel", kEdxMmx | kEdxSse, 0);
    // Drops kCpuSse but keeps kCpuIntegerSimd, so the variant stays 3: the choice rests on the
    // integer instructions, not on SSE itself.
    sseWithoutOs.sseExecutes = false;
    // Integer SIMD comes from either the SSE bit or, on AMD, the extended MMX bit; the Athlon XP
    // row sets only the former. The low four signature bits are the stepping: 0x58C gives 12 and
    // earns kCpuAmdK6_2, while 0x587 gives 7 and does not, though both choose variant 2. The
    // 3DNow! and extended MMX bits count only for the AMD vendor text, so the other vendor's row
    // ends at plain MMX.
    const Case cases[] = {
        {"no identification", noCpuId, 0, 0},
        {"no standard query", noStandard, kCpuIdUsable, 0},
        {"plain Pentium", identity("GenuineIntel", kEdxTsc | kEdxCmov, 0),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuTimeStamp | kCpuCmov, 0},
        {"MMX", identity("GenuineIntel", kEdxMmx | kEdxMtrr, 0),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx | kCpuMtrr, 1},
        {"SSE", identity("GenuineIntel", kEdxMmx | kEdxSse, 0),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx | kCpuIntegerSimd | kCpuSse,
         3},
        {"SSE without system support", sseWithoutOs,
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx | kCpuIntegerSimd, 3},
        {"K6-2 3DNow!", identity("AuthenticAMD", kEdxMmx, kExt3DNow, 0x58C),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx | kCpu3DNow | kCpuAmdK6_2,
         2},
        {"K6 before stepping 8", identity("AuthenticAMD", kEdxMmx, kExt3DNow, 0x587),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx | kCpu3DNow, 2},
        {"Athlon", identity("AuthenticAMD", kEdxMmx, kExt3DNow | kExt3DNowExt | kExtMmxExt),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx | kCpu3DNow | kCpu3DNowExt |
             kCpuIntegerSimd,
         4},
        {"Athlon XP with SSE",
         identity("AuthenticAMD", kEdxMmx | kEdxSse, kExt3DNow | kExt3DNowExt),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx | kCpu3DNow | kCpu3DNowExt |
             kCpuIntegerSimd | kCpuSse,
         4},
        {"3DNow! bits of another vendor",
         identity("CyrixInstead", kEdxMmx, kExt3DNowExt | kExtMmxExt),
         kCpuIdUsable | kCpuStandardQuery | kCpuExtendedQuery | kCpuMmx, 1},
        {"AMD without extended query", noExtended, kCpuIdUsable | kCpuStandardQuery | kCpuMmx, 1},
    };
    for (const Case& c : cases) {
        // The whole mask is compared, so a surplus bit fails as surely as a missing one.
        const uint32_t features = cpuFeaturesFrom(c.id);
        EXPECT_EQ(c.features, features) << c.name;
        EXPECT_EQ(c.variant, chooseKernelVariant(features)) << c.name;
    }
}

TEST(CpuFeatures, ThisProcessorMatchesTheCompilerView) {
    const uint32_t f = detectProcessor();
#if defined(__x86_64__)
    EXPECT_TRUE(f & kCpuIdUsable);
    EXPECT_EQ(bool(__builtin_cpu_supports("mmx")), bool(f & kCpuMmx));
    EXPECT_EQ(bool(__builtin_cpu_supports("sse")), bool(f & kCpuSse));
    EXPECT_EQ(bool(__builtin_cpu_supports("cmov")), bool(f & kCpuCmov));
    // Every x86-64 processor has MMX, so the choice can't drop to the plain variant 0 here.
    EXPECT_GE(chooseKernelVariant(f), 1);
#else
    EXPECT_EQ(0, chooseKernelVariant(f));
#endif
}

// Starts without MORVANE_KERNEL_VARIANT; puts it and the kernel state back.
class VariantEnvironment {
public:
    VariantEnvironment() {
        const char* value = std::getenv(kName);
        // Copied before unsetenv, because the pointer from getenv may not survive a change to the
        // environment.
        if (value) saved_ = value;
        // Tells an unset variable from one set to an empty text, so that the destructor restores
        // exactly the earlier condition.
        had_ = value != nullptr;
        unsetenv(kName);
        initKernelVariant();
    }
    ~VariantEnvironment() {
        if (had_)
            setenv(kName, saved_.c_str(), 1);
        else
            unsetenv(kName);
        // Runs after the variable is back, since initKernelVariant reads the environment at the
        // moment of the call.
        initKernelVariant();
    }

private:
    static constexpr const char* kName = "MORVANE_KERNEL_VARIANT";
    std::string saved_;
    bool had_ = false;
};

TEST(KernelVariant, EnvironmentForcesEachVariantAndIgnoresOtherValues) {
    const VariantEnvironment environment;
    // Read after the guard has cleared the variable, so this is the detected choice and not one
    // forced from outside.
    const KernelVariant detected = kernelState().variant;
    EXPECT_EQ(chooseKernelVariant(detectProcessor()), detected);
    // A single digit forces its variant whatever the processor supports; the test only reads the
    // stored number and runs no kernel.
    for (int v = 0; v <= 4; ++v) {
        setenv("MORVANE_KERNEL_VARIANT", std::to_string(v).c_str(), 1);
        initKernelVariant();
        EXPECT_EQ(v, kernelState().variant);
    }
    // "12" starts with a valid digit and must still be refused, so the whole text counts. The
    // detected variant has to return each time, not the 4 left by the loop above.
    for (const char* bad : {"5", "-1", "12", "x", ""}) {
        setenv("MORVANE_KERNEL_VARIANT", bad, 1);
        initKernelVariant();
        EXPECT_EQ(detected, kernelState().variant) << bad;
    }
}

// A name narrows the packed forms of every family to an instruction set the
// processor has; the variant stays the detected one.
TEST(KernelVariant, EnvironmentNamesTheInstructionSetOfEveryFamily) {
    const VariantEnvironment environment;
    const KernelVariant detected = kernelState().variant;
    const InstructionSet widest = detectInstructionSet();
    EXPECT_EQ(widest, kernelState().instructionSet);
    // The enumerators are ordered from narrow to wide, so the minimum caps the request at what the
    // processor has.
    const InstructionSet sse2 = std::min(InstructionSet::kSse2, widest);
    // Only "plain" and "sse2" can narrow the set. The other texts end at the widest one, and
    // "avx2" does so even on a processor without AVX2.
    const struct {
        const char* name;
        InstructionSet set;
    } cases[] = {{"plain", InstructionSet::kPlain},
                 {"sse2", sse2},
                 {"avx2", widest},
                 {"AVX2", widest},
                 {"mmx", widest},
                 {"", widest}};
    for (const auto& c : cases) {
        setenv("MORVANE_KERNEL_VARIANT", c.name, 1);
        initKernelVariant();
        EXPECT_EQ(c.set, kernelState().instructionSet) << c.name;
        EXPECT_EQ(detected, kernelState().variant) << c.name;
    }
    // The table ended with an empty value, so the plain set must be selected again before the
    // slots are inspected.
    setenv("MORVANE_KERNEL_VARIANT", "plain", 1);
    initKernelVariant();
    const KernelSlots& s = kernels();
    // Addresses are compared rather than results, because a packed form with identical output
    // would otherwise pass unnoticed.
    EXPECT_EQ(convertRowInteger, s.convertRow);
    EXPECT_EQ(subsampleHorizontalPlain, s.subsampleHorizontal);
    EXPECT_EQ(subsampleVerticalPlain, s.subsampleVertical);
    EXPECT_EQ(quantiseIntraFast, s.quantiseIntra);
    EXPECT_EQ(quantiseNonIntraFast, s.quantiseNonIntra);
    EXPECT_EQ(subtractPredictionPlain, s.subtractPrediction);
    EXPECT_EQ(plainMotionKernels().sadHalfPel, s.sadHalfPel);
    EXPECT_EQ(&plainMotionKernels(), &selectedMotionKernels());
}

// Colour conversion, subsampling and quantisation give their plain forms' values.
void expectPictureSlotsGivePlainValues(const KernelSlots& s, bool reference,
                                       test::BlockRandom& random) {
    // A width of 40 is 2 x 16 + 8 or 32 + 8, so loops that take 16 or 32 samples at a time leave a
    // remainder to handle.
    uint8_t bgrx[4 * 40], plane[40 * 8];
    for (auto& v : bgrx) v = static_cast<uint8_t>(random.next());
    for (auto& v : plane) v = static_cast<uint8_t>(random.next());
    const ColourMatrix& m = colourMatrix(1);
    uint8_t a[3][40], b[3][40];
    s.convertRow(bgrx, 40, m, a[0], a[1], a[2]);
    (reference ? convertRowDouble : convertRowInteger)(bgrx, 40, m, b[0], b[1], b[2]);
    // Compares the three output rows in one go, 3 x 40 = 120 bytes, which requires both converters
    // to write every byte.
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    uint8_t half[2][20 * 8], quarter[2][40 * 4];
    s.subsampleHorizontal(plane, 40, 8, half[0], true);
    subsampleHorizontalPlain(plane, 40, 8, half[1], true);
    EXPECT_EQ(0, std::memcmp(half[0], half[1], sizeof half[0]));
    s.subsampleVertical(plane, 40, 8, quarter[0], false);
    subsampleVerticalPlain(plane, 40, 8, quarter[1], false);
    EXPECT_EQ(0, std::memcmp(quarter[0], quarter[1], sizeof quarter[0]));
    uint8_t w8[64];
    uint16_t w16[64], reciprocal[64];
    uint32_t magic[64];
    int16_t intra[2][64], inter[2][64];
    for (int i = 0; i < 64; ++i) {
        // Weights start at 8, which keeps the reciprocal within 16 bits: 65536 / 8 = 8192. A
        // weight of 1 would give 65536 and wrap to 0.
        w8[i] = static_cast<uint8_t>(random.range(8, 80));
        w16[i] = w8[i];
        reciprocal[i] = static_cast<uint16_t>(65536 / w16[i]);
        magic[i] = divisionMagic(w8[i]);
        // The quantisers overwrite their block, so each form gets its own copy of the same
        // coefficients.
        intra[0][i] = intra[1][i] = inter[0][i] = inter[1][i] =
            static_cast<int16_t>(random.range(-900, 900));
    }
    // Both the return value and the rewritten block must agree.
    EXPECT_EQ(quantiseIntraFast(intra[1], 1, w8, magic, 6, false),
              s.quantiseIntra(intra[0], 1, w8, magic, 6, false));
    EXPECT_EQ(0, std::memcmp(intra[0], intra[1], sizeof intra[0]));
    EXPECT_EQ(quantiseNonIntraFast(inter[1], w16, reciprocal, 6, false),
              s.quantiseNonIntra(inter[0], w16, reciprocal, 6, false));
    EXPECT_EQ(0, std::memcmp(inter[0], inter[1], sizeof inter[0]));
}

// Each slot computes what the plain model of its variant's form computes.
TEST(KernelSlots, TransformSlotsFollowTheVariantAndReferenceRoutines) {
    struct Case {
        KernelVariant variant;
        int32_t referenceRoutines;
        void (*forward)(int16_t*);
        void (*inverse)(int16_t*);
    };
    // Variants 1 and 3 pair with the truncating forward transform, 2 and 4 with the rounding one.
    // A non-zero referenceRoutines overrides the variant, which is why its rows for 3 and 0 expect
    // the same pair.
    const Case cases[] = {
        {0, 0, forwardDctLlmPlain, inverseDctChenWangPlain},
        {1, 0, forwardDctAp922TruncPlain, inverseDctMatrixPlain},
        {2, 0, forwardDctAp922RoundPlain, inverseDctMatrixPlain},
        {3, 0, forwardDctAp922TruncPlain, inverseDctMatrixPlain},
        {4, 0, forwardDctAp922RoundPlain, inverseDctMatrixPlain},
        {3, 1, forwardDctReference, inverseDctChenWangPlain},
        {0, 1, forwardDctReference, inverseDctChenWangPlain},
    };
    initForwardDct();
    initInverseDct();
    // A copy, not a reference, because the loops below overwrite the live state.
    const KernelState saved = kernelState();
    const int32_t savedReference = encodingRun().params.referenceRoutines;
    test::BlockRandom random(1);
    std::vector<InstructionSet> sets = {InstructionSet::kPlain};
    // Wider sets are added only if the processor has them; calling their kernels elsewhere would
    // stop the test with an illegal instruction.
    for (auto set : {InstructionSet::kSse2, InstructionSet::kAvx2})
        if (set <= detectInstructionSet()) sets.push_back(set);
    for (const InstructionSet set : sets) {
        for (const Case& c : cases) {
            kernelState().variant = c.variant;
            kernelState().instructionSet = set;
            encodingRun().params.referenceRoutines = c.referenceRoutines;
            // Must follow the three assignments, as the slots are chosen from the values present
            // at this call.
            selectTransformKernels();
            const KernelSlots& s = kernels();
            // Counting matches gives one report per case instead of up to 200.
            int forwardMatches = 0, inverseMatches = 0;
            for (int n = 0; n < 200; ++n) {
                int16_t a[64], b[64], x[64], y[64];
                for (int i = 0; i < 64; ++i) {
                    // The range of a difference between two 8-bit samples, 0 - 255 to 255 - 0.
                    a[i] = b[i] = static_cast<int16_t>(random.range(-255, 255));
                    // A draw not divisible by 3 gives zero, so about 21 of the 64 coefficients are
                    // non-zero, a sparse block like those left by quantisation.
                    x[i] = y[i] =
                        static_cast<int16_t>(random.next() % 3 ? 0 : random.range(-600, 600));
                }
                s.forwardDct(a);
                c.forward(b);
                s.inverseDct(x);
                c.inverse(y);
                forwardMatches += std::memcmp(a, b, sizeof a) == 0;
                inverseMatches += std::memcmp(x, y, sizeof x) == 0;
            }
            EXPECT_EQ(200, forwardMatches)
                << "variant " << c.variant << " reference " << c.referenceRoutines;
            EXPECT_EQ(200, inverseMatches)
                << "variant " << c.variant << " reference " << c.referenceRoutines;
            // Eight rows with a stride of 16 for only 64 results, so a form that mistook the
            // stride for the block width would read the wrong samples.
            uint8_t cur[8 * 16], pred[8 * 16];
            for (int i = 0; i < 8 * 16; ++i) {
                cur[i] = static_cast<uint8_t>(random.next());
                pred[i] = static_cast<uint8_t>(random.next());
            }
            int16_t d[64], e[64];
            s.subtractPrediction(pred, cur, 16, d);
            subtractPredictionPlain(pred, cur, 16, e);
            EXPECT_EQ(0, std::memcmp(d, e, sizeof d));
            // Non-zero referenceRoutines becomes true here and makes convertRowDouble the expected
            // converter.
            expectPictureSlotsGivePlainValues(s, c.referenceRoutines, random);
        }
    }
    kernelState() = saved;
    encodingRun().params.referenceRoutines = savedReference;
}

}  // namespace
}  // namespace morvane
