// Tables, quantiser, scale factors, FFT: against the published values and
// hand-computed results.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <random>
#include <string>

#include "audio/allocation_tables.h"
#include "audio/analysis_window.h"
#include "audio/audio_tables.h"
#include "audio/fft.h"
#include "audio/filterbank.h"
#include "audio/quantise.h"
#include "audio/scale_factors.h"

namespace morvane {
namespace {

// Compares exactly, not within a tolerance: the table literal and the text in the file must parse
// to the same double.
TEST(AudioTables, AnalysisWindowMatchesThePublishedFile) {
    std::ifstream in(std::string(AUDIO_TEST_DATA) + "/analysis-window.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int i = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Guards the table read below against a file with too many values; the count after the
        // loop catches one with too few.
        ASSERT_LT(i, kAnalysisWindowSize);
        EXPECT_EQ(kAnalysisWindow[i], std::stod(line)) << "coefficient " << i;
        ++i;
    }
    EXPECT_EQ(i, kAnalysisWindowSize);
    EXPECT_EQ(kAnalysisWindow[256], 0.035780907);
}

// Index 0 gives 2, index 3 gives 1 and index 62 about 1.2e-6. Entry 63 departs from the formula,
// which would give about 9.5e-7, so it is checked by its own value.
TEST(AudioTables, ScaleFactorsAreTwoToOneMinusIOverThree) {
    for (int i = 0; i < kScaleFactorCount; ++i)
        EXPECT_NEAR(kScaleFactorTable[i], std::pow(2.0, 1 - i / 3.0), 6e-15) << i;
    EXPECT_EQ(kScaleFactorTable[62], 0.00000120155435);
    EXPECT_EQ(kScaleFactorTable[63], 1e-20);
}

// The choice rests on the bit rate per channel and the sampling rate: 224 kbit/s over two channels
// is 112 each, which gives 30 subbands at index 0 or 2 but 27 at index 1. The cases with bit rate
// 0 get the small tables of 8 or 12.
TEST(AudioTables, AllocationTableChoice) {
    struct Case {
        int bitRate, channels, samplingIndex, limit;
    };
    const Case cases[] = {
        {224, 2, 0, 30}, {224, 2, 2, 30}, {224, 2, 1, 27},  // 224 kbit/s stereo
        {192, 1, 1, 27}, {192, 1, 0, 30},                   // mono DVD rate
        {128, 2, 0, 27}, {160, 2, 2, 27},                   // 64 and 80 per channel
        {64, 2, 0, 8},   {64, 2, 1, 8},   {64, 2, 2, 12},   // 32 per channel
        {112, 2, 0, 27}, {96, 2, 2, 12},                    // 56 and 48 per channel
        {0, 2, 1, 8},    {0, 2, 2, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseAllocationTable(c.bitRate, c.channels, c.samplingIndex).subbandLimit,
                  c.limit)
            << c.bitRate << " kbit/s, " << c.channels << " ch, index " << c.samplingIndex;
}

TEST(AudioTables, AllocationEntriesOfTableB) {
    const AllocationTable& t = kAllocationTables[1];
    int fieldBits = 0;
    for (int sb = 0; sb < kSubbands; ++sb) fieldBits += t.nbal[sb];
    // 30 subbands carry an allocation field, 94 bits per channel in total; those above have zero
    // width.
    EXPECT_EQ(fieldBits, 4 * 11 + 3 * 12 + 2 * 7);
    // Subband 3, value 2: 5 levels grouped in 7 bits; value 15: 65535 levels, 16 bits.
    EXPECT_EQ(t.entry[3][2].steps, 5);
    EXPECT_EQ(t.entry[3][2].bits, 7);
    // Three 5-level samples have 125 combinations, so one 7-bit code holds the triple.
    EXPECT_EQ(t.entry[3][2].group, 1);
    EXPECT_EQ(t.entry[3][15].steps, 65535);
    EXPECT_EQ(t.entry[3][15].bits, 16);
    // A subband has 36 samples per frame, here sent as 12 triples of 16-bit codes: 576 bits.
    EXPECT_EQ(sampleBits(t.entry[3][15]), 12 * 3 * 16);
    // Subband 29: 3, 5, 65535 levels.
    EXPECT_EQ(t.entry[29][3].quantClass, 16);
    EXPECT_EQ(t.nbal[30], 0);
}

// The expected codes follow from x * A + B, scaled by the sign position, floored and offset by it.
// For 0.3 at 15 levels: 0.9375 * 0.3 - 0.0625 = 0.21875, times 8 is 1.75, floor 1, plus 8 is 9. At
// 1.0 the same sum gives 15, which must be held to 14, the highest code.
TEST(Quantiser, CodesByHand) {
    struct Case {
        double x;
        int levels;
        uint32_t code;
    };
    // 3 levels: A 0.75, B -0.25, sign position 2; 15 levels: A 0.9375, B -0.0625, position 8.
    const Case cases[] = {
        {-1.0, 3, 0},  {-0.4, 3, 0}, {0.0, 3, 1},
        {0.5, 3, 2},   {1.0, 3, 2},  // exactly at the scale factor: stays in range
        {1.7, 3, 2},                 // overshoot clamps instead of spilling
        {-1.5, 3, 0},  {0.0, 15, 7}, {1.0, 15, 14},
        {-1.0, 15, 0}, {0.3, 15, 9},
    };
    for (const Case& c : cases) {
        int cls = 0;
        while (kQuantClasses[cls].levels != c.levels) ++cls;
        const QuantClass& q = kQuantClasses[cls];
        EXPECT_EQ(quantiseSample(c.x, q.a, q.b, q.signPosition, q.levels), c.code)
            << c.x << " at " << c.levels << " levels";
    }
    // 65535 levels: overshoot gives the top code, not a wrapped sign bit.
    const QuantClass& top = kQuantClasses[16];
    EXPECT_EQ(quantiseSample(1.2, top.a, top.b, top.signPosition, top.levels), 65534u);
}

// The index is the highest one whose factor still covers the peak. 1.0 equals factor 3 and takes
// it, while 1.0000001 needs the next larger factor, 2. Above 2.0 there is no larger factor, so the
// index stays at 0.
TEST(ScaleFactors, IndexByHand) {
    EXPECT_EQ(scaleFactorIndex(0.0), 62);  // digital silence: 62, never 63
    EXPECT_EQ(scaleFactorIndex(2.0), 0);
    EXPECT_EQ(scaleFactorIndex(2.5), 0);
    EXPECT_EQ(scaleFactorIndex(1.0), 3);
    EXPECT_EQ(scaleFactorIndex(1.0000001), 2);
    EXPECT_EQ(scaleFactorIndex(0.00000120155435), 62);
    EXPECT_EQ(scaleFactorIndex(0.0000013), 61);
}

TEST(ScaleFactors, SilenceThroughTheFilterbankGivesIndex62) {
    static AnalysisState state{};
    static SubbandBlock block;
    const int16_t zeros[32] = {};
    // 36 blocks of 32 samples make one 1152-sample frame, filed as three parts of twelve: b = 25
    // lands in block[2][1].
    for (int b = 0; b < 36; ++b) analyseSubbands(state, 0, zeros, block[b / 12][b % 12]);
    ScaleIndices index;
    computeScaleFactors(block, 3, kSubbands, index);
    for (int s = 0; s < 3; ++s)
        for (int sb = 0; sb < kSubbands; ++sb) EXPECT_EQ(index[s][sb], 62);
}

// d1 is i0 - i1 and d2 is i1 - i2. Selection 0 keeps three factors, 1 shares one between the first
// two parts, 2 uses one for all three and 3 shares one between the last two. A shared index is the
// smallest of those it replaces, meaning the largest factor, so no part exceeds its factor: 10,
// 20, 18 becomes 10, 18, 18.
TEST(ScaleFactors, SelectionPatterns) {
    struct Case {
        int i0, i1, i2;
        int selection, s0, s1, s2;
    };
    const Case cases[] = {
        {10, 10, 10, 2, 10, 10, 10},  // 111
        {10, 20, 30, 0, 10, 20, 30},  // d1 -10, d2 -10: 123
        {10, 12, 20, 1, 10, 10, 20},  // d1 -2, d2 -8: 113
        {10, 11, 12, 2, 10, 10, 10},  // d1 -1, d2 -1: 111
        {12, 11, 10, 2, 10, 10, 10},  // d1 1, d2 1: 333
        {12, 11, 20, 2, 11, 11, 11},  // d1 1, d2 -9: 222
        {5, 20, 6, 0, 5, 20, 6},      // d1 -15, d2 14: 123
        {10, 12, 11, 2, 10, 10, 10},  // d1 -2, d2 1: 444 -> min(i0, i2)
        {10, 20, 20, 3, 10, 20, 20},  // d1 -10, d2 0: 122
        {10, 20, 18, 3, 10, 18, 18},  // d1 -10, d2 2: 133
    };
    for (const Case& c : cases) {
        ScaleIndices index = {};
        index[0][0] = c.i0;
        index[1][0] = c.i1;
        index[2][0] = c.i2;
        int32_t selection[kSubbands] = {};
        // Rewrites index in place, hence the fresh array for each case.
        selectScaleFactors(index, 1, selection);
        EXPECT_EQ(selection[0], c.selection) << c.i0 << " " << c.i1 << " " << c.i2;
        EXPECT_EQ(index[0][0], c.s0);
        EXPECT_EQ(index[1][0], c.s1);
        EXPECT_EQ(index[2][0], c.s2);
    }
}

// The filterbank as written out: window, partial sums, the full 32 x 64
// rounded matrix. The encoder's folded form must give the same samples.
TEST(Filterbank, FoldedMatrixMatchesTheDirectForm) {
    static AnalysisState state{};
    double history[512] = {};
    int offset = 0;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    double worst = 0;
    for (int block = 0; block < 40; ++block) {
        int16_t pcm[32];
        for (int16_t& v : pcm) v = int16_t(dist(rng));
        double fast[kSubbands];
        analyseSubbands(state, 1, pcm, fast);

        // Stores the block newest first, so history[offset] is the latest sample. offset moves in
        // steps of 32 (0, 480, 448 and so on), so a block never wraps inside itself.
        for (int i = 0; i < 32; ++i) history[offset + 31 - i] = pcm[i] / 32768.0;
        double y[64] = {};
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 8; ++j)
                y[i] += history[(i + 64 * j + offset) % 512] * kAnalysisWindow[i + 64 * j];
        offset = (offset + 512 - 32) % 512;
        for (int sb = 0; sb < kSubbands; ++sb) {
            double direct = 0;
            for (int i = 0; i < 64; ++i) {
                // The cosine is even in 16 - i, so i = 15 and i = 17 share a coefficient, which is
                // what makes folding possible. The rounding below moves a coefficient by up to
                // 5e-10, too close to the 1e-9 limit to leave out.
                const double m = std::cos((2 * sb + 1) * (16 - i) * 3.14159265358979 / 64);
                direct += std::round(m * 1e9) / 1e9 * y[i];
            }
            worst = std::max(worst, std::fabs(direct - fast[sb]));
        }
    }
    EXPECT_LT(worst, 1e-9);
}

TEST(Fft, RealTransformMatchesDirectSum) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (int size : {512, 1024}) {
        static FftPlan plan;
        // The static plan is shared by both sizes, so it has to be rebuilt for each one.
        makeFftPlan(plan, size);
        std::vector<double> x(size), re(size / 2 + 1), im(size / 2 + 1);
        for (double& v : x) v = dist(rng);
        fftReal(plan, x.data(), re.data(), im.data());
        double worst = 0;
        // For real input the upper bins are conjugates of the lower ones, so size / 2 + 1 bins
        // hold the whole transform.
        for (int k = 0; k <= size / 2; ++k) {
            std::complex<double> sum = 0;
            // The minus sign fixes the direction; a transform of the opposite sign would return im
            // negated and fail here.
            for (int n = 0; n < size; ++n) sum += x[n] * std::polar(1.0, -2 * M_PI * k * n / size);
            worst = std::max(worst, std::abs(sum - std::complex<double>(re[k], im[k])));
        }
        EXPECT_LT(worst, 1e-9) << size;
    }
}

}  // namespace
}  // namespace morvane
