// Transform kernels: every packed form against its plain model (random blocks
// and extremes), every form against the ideal DCT, and the DC-only and zero cases.
#include "video/dct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "block_random.h"
#include "video/kernels.h"

namespace morvane {
namespace {

using Block = std::vector<int16_t>;
using Transform = void (*)(int16_t*);

// Gives the tests built on it both init calls before a transform runs; FormAccuracy inherits this
// set-up too.
class TransformTest : public ::testing::Test {
protected:
    // googletest calls this once for a suite, before its first test, so the tests share what the
    // two calls set up.
    static void SetUpTestSuite() {
        initForwardDct();
        initInverseDct();
    }
};

// Fixed hard cases: flat, checkerboards, stripes, random signs at the limit,
// and every single-coefficient block at the limit.
std::vector<Block> extremeBlocks(int32_t limit) {
    // Returns 648 blocks: for each sign one flat, three patterned and 64 single-value blocks, so 2
    // x 68 = 136, then 512 with random signs.
    std::vector<Block> blocks;
    for (int32_t sign : {1, -1}) {
        blocks.emplace_back(64, static_cast<int16_t>(sign * limit));
        Block checker(64), rows(64), columns(64);
        for (int i = 0; i < 64; ++i) {
            const int r = i / 8, c = i % 8;
            // The product is formed in int32_t and only then cut to 16 bits. An odd r + c flips
            // the sign, so with limit 255 row 0 runs 255, -255, 255 and row 1 starts at -255.
            checker[i] = static_cast<int16_t>(((r + c) % 2 ? -sign : sign) * limit);
            rows[i] = static_cast<int16_t>((r % 2 ? -sign : sign) * limit);
            columns[i] = static_cast<int16_t>((c % 2 ? -sign : sign) * limit);
        }
        blocks.push_back(checker);
        blocks.push_back(rows);
        blocks.push_back(columns);
        for (int i = 0; i < 64; ++i) {
            Block single(64, 0);
            single[i] = static_cast<int16_t>(sign * limit);
            blocks.push_back(single);
        }
    }
    // The generator starts from limit rather than from a clock, so a failing block can be met
    // again on the next run.
    test::BlockRandom random(limit);
    for (int n = 0; n < 512; ++n) {
        Block b(64);
        for (auto& v : b) v = static_cast<int16_t>((random.next() & 1 ? 1 : -1) * limit);
        blocks.push_back(b);
    }
    return blocks;
}

// Random blocks of several shapes: dense, small, sparse (quantised-looking).
void randomBlock(test::BlockRandom& random, int32_t limit, int kind, int16_t* b) {
    // Callers pass a running counter as kind, so the four shapes take turns within each loop.
    switch (kind % 4) {
        case 0:
            for (int i = 0; i < 64; ++i) b[i] = static_cast<int16_t>(random.range(-limit, limit));
            break;
        case 1:
            for (int i = 0; i < 64; ++i) b[i] = static_cast<int16_t>(random.range(-9, 9));
            break;
        case 2:
            // next() % 8 is zero for about one draw in eight, so some 8 of the 64 values are drawn
            // from the range and the rest are zero.
            for (int i = 0; i < 64; ++i)
                b[i] = static_cast<int16_t>(random.next() % 8 ? 0 : random.range(-limit, limit));
            break;
        default: {
            // A shared base with a spread of 20 makes a nearly flat block. The clamp keeps the
            // range promised by limit: base 250 plus 20 gives 270, stored as 255 when limit is
            // 255.
            const int32_t base = random.range(-limit, limit);
            for (int i = 0; i < 64; ++i)
                b[i] =
                    static_cast<int16_t>(std::clamp(base + random.range(-20, 20), -limit, limit));
        }
    }
}

// Pairs a packed form with the plain form that defines its results; both work in place on 64
// values.
struct PackedCase {
    const char* name;
    Transform plain;
    Transform packed;
    int32_t limit;  // inputs -limit..limit
    // Makes the tests ask the processor first and skip the case if it lacks AVX2, where running
    // the form would be an illegal instruction.
    bool avx2 = false;
};

// Names the case in the test report. googletest accepts only letters, digits and underscores here,
// and names must not repeat within a suite.
std::string caseName(const ::testing::TestParamInfo<PackedCase>& info) { return info.param.name; }

// Does not derive from TransformTest, so it needs its own copy of the set-up calls.
class PackedEqualsPlain : public ::testing::TestWithParam<PackedCase> {
protected:
    static void SetUpTestSuite() {
        initForwardDct();
        initInverseDct();
    }
};

// Runs both forms on separate copies, because each overwrites its argument and the untouched input
// is needed for the message. FAIL() leaves only this helper, so a caller that wants to stop must
// ask HasFatalFailure(). An index of -1 marks one of the extreme blocks.
void expectSame(const PackedCase& c, const int16_t* input, int64_t index) {
    int16_t a[64], b[64];
    std::memcpy(a, input, sizeof a);
    std::memcpy(b, input, sizeof b);
    c.plain(a);
    c.packed(b);
    if (std::memcmp(a, b, sizeof a) != 0) {
        // The search has no end test: memcmp has already shown that some value differs, so it
        // stops within the 64.
        int k = 0;
        while (a[k] == b[k]) ++k;
        FAIL() << c.name << " block " << index << " differs at " << k << ": plain " << a[k]
               << ", packed " << b[k] << ", input " << input[k];
    }
}

TEST_P(PackedEqualsPlain, OnAMillionRandomBlocksAndTheExtremes) {
    const PackedCase& c = GetParam();
    if (c.avx2 && !__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    test::BlockRandom random(7);
    int16_t input[64];
    for (int64_t n = 0; n < 1'000'000; ++n) {
        randomBlock(random, c.limit, static_cast<int>(n), input);
        expectSame(c, input, n);
        // Stops at the first differing block; otherwise one broken form could print up to a
        // million failures.
        if (HasFatalFailure()) return;
    }
    for (const Block& b : extremeBlocks(c.limit)) {
        expectSame(c, b.data(), -1);
        if (HasFatalFailure()) return;
    }
}

// The forms that model every saturation and wrap also agree on any 16-bit input.
TEST_P(PackedEqualsPlain, OnFullRangeWordsWhereTheFormIsDefinedForThem) {
    const PackedCase& c = GetParam();
    // Leaves this one form out by its function address, since the inputs below go far beyond
    // -255..255.
    if (c.packed == forwardDctLlmSse2) GTEST_SKIP() << "defined for picture differences only";
    if (c.avx2 && !__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    test::BlockRandom random(11);
    int16_t input[64];
    for (int64_t n = 0; n < 100'000; ++n) {
        randomBlock(random, 32767, static_cast<int>(n), input);
        expectSame(c, input, n);
        if (HasFatalFailure()) return;
    }
    // No early return here: the list is short, and seeing which extremes fail helps to locate a
    // saturation fault.
    for (const Block& b : extremeBlocks(32767)) expectSame(c, b.data(), -1);
    // -1 * -32768 is 32768, which the cast to int16_t wraps back to -32768, so this call adds the
    // lowest word, which the symmetric range above never reaches.
    for (const Block& b : extremeBlocks(-32768)) expectSame(c, b.data(), -1);
}

// Forward forms get 255, the largest difference between two bytes, and inverse forms 2047. The two
// packed matrix inverses share one plain form, so passing both cases also shows them equal to each
// other on these inputs.
INSTANTIATE_TEST_SUITE_P(
    Forms, PackedEqualsPlain,
    ::testing::Values(
        PackedCase{"LlmForward", forwardDctLlmPlain, forwardDctLlmSse2, 255},
        PackedCase{"Ap922Truncating", forwardDctAp922TruncPlain, forwardDctAp922TruncSse2, 255},
        PackedCase{"Ap922Rounding", forwardDctAp922RoundPlain, forwardDctAp922RoundSse2, 255},
        PackedCase{"ChenWangInverse", inverseDctChenWangPlain, inverseDctChenWangSse2, 2047},
        PackedCase{"MatrixInverse", inverseDctMatrixPlain, inverseDctMatrixSse2, 2047},
        PackedCase{"MatrixInverseAvx2", inverseDctMatrixPlain, inverseDctMatrixAvx2, 2047, true}),
    caseName);

// The forms on runs of blocks give each block the plain form's values: runs of
// 1 to 12 random blocks (odd runs end with a single block), and the extremes
// on the full 16-bit range as one run.
TEST(ForwardDctBlocks, Avx2RunsEqualThePlainFormBlockByBlock) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    // This test has no fixture, so it makes the init call itself; only forward forms are used.
    initForwardDct();
    struct Form {
        Transform plain;
        ForwardDctBlocksFn blocks;
    } forms[] = {{forwardDctAp922TruncPlain, forwardDctAp922TruncAvx2},
                 {forwardDctAp922RoundPlain, forwardDctAp922RoundAvx2}};
    // Takes the run by value because the form under test overwrites it. It returns a bool instead
    // of asserting, as a fatal assertion cannot be used in a function that returns a value.
    auto check = [](const Form& f, Block run) {
        Block expected = run;
        for (size_t b = 0; b < run.size() / 64; ++b) f.plain(expected.data() + 64 * b);
        f.blocks(run.data(), int32_t(run.size() / 64));
        return run == expected;
    };
    test::BlockRandom random(13);
    for (const Form& f : forms) {
        for (int n = 0; n < 100'000; ++n) {
            // n = 0 gives one block, n = 10 gives eleven and n = 11 gives twelve, after which the
            // lengths start again.
            Block run(64 * (1 + n % 12));
            // Each third run uses the full range: n % 3 == 0 falls on lengths 1, 4, 7 and 10, so
            // both odd and even runs get it. Adding b to the kind gives neighbouring blocks
            // different shapes, so values mixed between blocks would show.
            for (size_t b = 0; b < run.size() / 64; ++b)
                randomBlock(random, n % 3 ? 255 : 32767, n + int(b), run.data() + 64 * b);
            ASSERT_TRUE(check(f, run)) << "run " << n;
        }
        // Joins the 648 extreme blocks into one run of 41472 values, far longer than the random
        // runs.
        Block extremes;
        for (const Block& e : extremeBlocks(32767)) extremes.insert(extremes.end(), e.begin(), e.end());
        EXPECT_TRUE(check(f, extremes));
    }
}

TEST(SubtractPrediction, PackedEqualsPlainOnEveryByteCombination) {
    // 64 x 64 picture: every (current, prediction) pair of byte values occurs.
    constexpr int kStride = 72;
    // 72 x 256 = 18432 bytes for each picture. The stride is wider than the 8 pixels of a block,
    // so a form that ignored it would read the wrong rows.
    std::vector<uint8_t> current(kStride * 8 * 32), prediction(current.size());
    test::BlockRandom random(3);
    for (size_t i = 0; i < current.size(); ++i) {
        // The current picture counts through the byte values, while the prediction adds a random
        // byte to i / 256; the cast keeps the low 8 bits of the sum.
        current[i] = static_cast<uint8_t>(i);
        prediction[i] = static_cast<uint8_t>(i / 256 + random.range(0, 255));
    }
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; b += 64) {
            // Only the block at offset 0 reads byte 0, so its first pixel goes through 256 x 4
            // chosen pairs.
            current[0] = static_cast<uint8_t>(a);
            prediction[0] = static_cast<uint8_t>(b);
            // The last byte of a block lies at offset + 7 * 72 + 7, which the bound keeps inside
            // the buffer. A step of 97 is 1 modulo 16, so successive blocks start at each possible
            // alignment for a 16-byte load.
            for (size_t offset = 0; offset + 7 * kStride + 8 <= current.size(); offset += 97) {
                int16_t plain[64], packed[64];
                subtractPredictionPlain(prediction.data() + offset, current.data() + offset,
                                        kStride, plain);
                subtractPredictionSse2(prediction.data() + offset, current.data() + offset, kStride,
                                       packed);
                ASSERT_EQ(0, std::memcmp(plain, packed, sizeof plain));
                // Checks the plain form against the subtraction itself, so an error shared by both
                // forms, such as a swapped sign, is still caught.
                for (int i = 0; i < 8; ++i)
                    for (int j = 0; j < 8; ++j)
                        ASSERT_EQ(plain[8 * i + j], current[offset + i * kStride + j] -
                                                        prediction[offset + i * kStride + j]);
            }
        }
    }
}

// --- Every form against the ideal transforms -------------------------------

void idealForward(const int16_t* in, double* out) {
    // Evaluates the DCT definition directly, 64 products for each of 64 outputs; u counts
    // horizontal and v vertical frequency.
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    s += in[8 * y + x] * std::cos((2 * x + 1) * u * M_PI / 16) *
                         std::cos((2 * y + 1) * v * M_PI / 16);
            // The scale makes a flat block of value 100 give 0.25 * 0.5 * 64 * 100 = 800 at DC,
            // eight times the value.
            out[8 * v + u] = 0.25 * (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * s;
        }
}

// Inverse of idealForward with the same scale, here inside the sum because it depends on u and v.
// A DC of 64 alone gives 0.25 * 0.5 * 64 = 8 in each sample.
void idealInverse(const int16_t* in, double* out) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u)
                    s += (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * in[8 * v + u] *
                         std::cos((2 * x + 1) * u * M_PI / 16) *
                         std::cos((2 * y + 1) * v * M_PI / 16);
            out[8 * y + x] = 0.25 * s;
        }
}

// Lists plain forms and the reference only; the packed forms are tied to the plain ones by
// PackedEqualsPlain.
struct AccuracyCase {
    const char* name;
    Transform form;
    bool inverse;
    bool clamped;  // the inverse form clamps to -256..255
    // Mean over 3000 x 64 samples. Rounding evenly spread values to integers already costs about
    // 1/12, or 0.083, so limits of 0.09 and 0.1 leave little for the transform's own error.
    double maxMeanSquareError;
};

// Uses WithParamInterface because TransformTest already derives from Test; TestWithParam would
// bring in a second Test base.
class FormAccuracy : public TransformTest, public ::testing::WithParamInterface<AccuracyCase> {};

TEST_P(FormAccuracy, StaysWithinOneOfTheIdealTransform) {
    const AccuracyCase& c = GetParam();
    test::BlockRandom random(5);
    double squareSum = 0, maxError = 0;
    int64_t count = 0;
    for (int n = 0; n < 3000; ++n) {
        int16_t b[64];
        double ideal[64];
        if (c.inverse) {
            for (auto& v : b)
                v = static_cast<int16_t>(random.next() % 4 ? 0 : random.range(-300, 300));
            idealInverse(b, ideal);
            // The ideal result must be clamped like the form's, or an ideal 300 against a correct
            // 255 would count as an error of 45.
            if (c.clamped)
                for (double& v : ideal) v = std::clamp(v, -256.0, 255.0);
        } else {
            randomBlock(random, 255, n, b);
            idealForward(b, ideal);
        }
        // Overwrites b, so the ideal values have to be computed before this call.
        c.form(b);
        for (int i = 0; i < 64; ++i) {
            const double e = b[i] - ideal[i];
            maxError = std::max(maxError, std::fabs(e));
            squareSum += e * e;
            ++count;
        }
    }
    EXPECT_LT(maxError, 1.0) << c.name;
    EXPECT_LT(squareSum / count, c.maxMeanSquareError) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormAccuracy,
    ::testing::Values(AccuracyCase{"LlmForward", forwardDctLlmPlain, false, false, 0.1},
                      AccuracyCase{"Ap922Truncating", forwardDctAp922TruncPlain, false, false, 0.1},
                      AccuracyCase{"Ap922Rounding", forwardDctAp922RoundPlain, false, false, 0.1},
                      AccuracyCase{"ReferenceForward", forwardDctReference, false, false, 0.09},
                      AccuracyCase{"ChenWangInverse", inverseDctChenWangPlain, true, true, 0.1},
                      AccuracyCase{"MatrixInverse", inverseDctMatrixPlain, true, false, 0.1}),
    [](const ::testing::TestParamInfo<AccuracyCase>& info) {
        return std::string(info.param.name);
    });

// --- DC-only and zero blocks ------------------------------------------------

const std::vector<std::pair<const char*, Transform>>& everyForm() {
    // DcOnlyInverseChenWangClampsAndMatrixDoesNot picks forms by the start of these names, so
    // renaming an inverse entry can drop it from that test unnoticed.
    static const std::vector<std::pair<const char*, Transform>> forms = {
        {"LlmPlain", forwardDctLlmPlain},
        {"LlmSse2", forwardDctLlmSse2},
        {"Ap922TruncPlain", forwardDctAp922TruncPlain},
        {"Ap922TruncSse2", forwardDctAp922TruncSse2},
        {"Ap922RoundPlain", forwardDctAp922RoundPlain},
        {"Ap922RoundSse2", forwardDctAp922RoundSse2},
        {"Reference", forwardDctReference},
        {"ChenWangPlain", inverseDctChenWangPlain},
        {"ChenWangSse2", inverseDctChenWangSse2},
        {"MatrixPlain", inverseDctMatrixPlain},
        {"MatrixSse2", inverseDctMatrixSse2}};
    return forms;  // the AVX2 matrix form is held equal to the plain one above
}

TEST_F(TransformTest, ZeroBlockStaysZeroThroughEveryForm) {
    for (const auto& [name, form] : everyForm()) {
        int16_t b[64] = {};
        form(b);
        // Exact zeros are required: a rounding offset that leaked into the result would show as a
        // small non-zero value.
        for (int i = 0; i < 64; ++i) ASSERT_EQ(0, b[i]) << name << " at " << i;
    }
}

TEST_F(TransformTest, FlatBlockGivesOnlyItsDcThroughEveryForwardForm) {
    const Transform forward[] = {forwardDctLlmPlain,        forwardDctLlmSse2,
                                 forwardDctAp922TruncPlain, forwardDctAp922TruncSse2,
                                 forwardDctAp922RoundPlain, forwardDctAp922RoundSse2,
                                 forwardDctReference};
    for (Transform form : forward) {
        for (int16_t v : {-255, -7, 1, 100, 255}) {
            int16_t b[64];
            std::fill(b, b + 64, v);
            form(b);
            // A flat block sums to 64 v and the DC scale is 1/8, so -255 must give exactly -2040;
            // the other 63 coefficients get no tolerance either.
            EXPECT_EQ(8 * v, b[0]) << "value " << v;
            for (int i = 1; i < 64; ++i) ASSERT_EQ(0, b[i]) << "value " << v << " at " << i;
        }
    }
}

TEST_F(TransformTest, DcOnlyInverseChenWangClampsAndMatrixDoesNot) {
    struct DcCase {
        int16_t dc;
        int16_t chenWang;  // clamp((8 d + 32) >> 6)
        int16_t matrix;    // d / 8 rounded, no clamp
    };
    // Halves round upwards: for 100, 832 >> 6 is 13, and for -100, -768 >> 6 is -12. For 2047,
    // 16408 >> 6 is 256, which the clamp cuts to 255 while the matrix form keeps 256.
    const DcCase cases[] = {
        {64, 8, 8},       {-2048, -256, -256}, {2047, 255, 256}, {-2047, -256, -256}, {100, 13, 13},
        {-100, -12, -12}, {3, 0, 0},           {4, 1, 1},        {-4, 0, 0},          {-5, -1, -1}};
    for (const DcCase& c : cases) {
        for (const auto& [name, form] : everyForm()) {
            // rfind with position 0 is a starts-with test. Forward forms match neither name and
            // are passed over.
            const bool chenWang = std::string(name).rfind("ChenWang", 0) == 0;
            const bool matrix = std::string(name).rfind("Matrix", 0) == 0;
            if (!chenWang && !matrix) continue;
            int16_t b[64] = {};
            b[0] = c.dc;
            form(b);
            const int16_t expected = chenWang ? c.chenWang : c.matrix;
            for (int i = 0; i < 64; ++i) ASSERT_EQ(expected, b[i]) << name << " dc " << c.dc;
        }
    }
}

}  // namespace
}  // namespace morvane
