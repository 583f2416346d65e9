// Quantisers against hand-computed values, the fast intra and non-intra forms
// against the exact ones, and the inverse quantisers' oddification and mismatch control.
#include "video/quantise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace morvane {
namespace {

// Ties every quantiser to a slower or simpler reference in a chain: hand-computed values fix the
// exact forms, the exact forms check the plain fast ones, and the plain fast ones check the SSE2
// and AVX2 forms. The quantisers overwrite their block and return a flag, which is clipping for
// intra and any nonzero level for non-intra, so comparisons work on separate copies and compare
// flags too. Random generators have fixed seeds, so a failing trial number can be reproduced. The
// inverse quantisers and scale codes are checked by hand values alone.
TEST(Quantise, IntraDcAndAcByHand) {
    std::vector<uint8_t> w(64, 16);
    int16_t block[64] = {};
    block[0] = -1020;  // dc_prec 0: d = 8 -> -((4 + 1020) / 8) = -128
    block[1] = 100;    // y = (3200 + 8) / 16 = 200; (200 + (3*8+2)/4) / 16 = 206 / 16 = 12
    block[2] = -100;
    block[3] = 3;  // y = (96 + 8) / 16 = 6; (6 + 6) / 16 = 0
    // False means that no level was clipped. Magnitudes are quantised and the sign put back, so
    // 100 and -100 give 12 and -12.
    EXPECT_FALSE(quantiseIntra(block, 0, w.data(), 8, true));
    EXPECT_EQ(block[0], -128);
    EXPECT_EQ(block[1], 12);
    EXPECT_EQ(block[2], -12);
    EXPECT_EQ(block[3], 0);

    int16_t dc[64] = {};
    dc[0] = 1001;  // dc_prec 2: d = 2 -> (1001 + 1) / 2 = 501
    quantiseIntra(dc, 2, w.data(), 8, false);
    EXPECT_EQ(dc[0], 501);
}

TEST(Quantise, IntraClippingReported) {
    std::vector<uint8_t> w(64, 8);
    int16_t block[64] = {};
    block[5] = 2000;  // (64000 + 4) / 8 = 8000; (8000 + 2) / 4 = 2000 -> clipped
    EXPECT_TRUE(quantiseIntra(block, 0, w.data(), 2, true));
    EXPECT_EQ(block[5], 255);
    block[5] = 2000;
    // The last argument selects MPEG-1, where levels end at 255. With false the level 2000 stands,
    // yet the call still returns true. The input is set again before it because the first call
    // overwrote it.
    EXPECT_TRUE(quantiseIntra(block, 0, w.data(), 2, false));
    EXPECT_EQ(block[5], 2000);
}

TEST(Quantise, NonIntraExactByHand) {
    std::vector<uint16_t> w(64, 16);
    int16_t block[64] = {};
    block[0] = 100;  // (3200 + 8) / (2 * 8 * 16) = 12
    block[1] = -15;  // (480 + 8) / 256 = 1
    block[2] = 7;    // (224 + 8) / 256 = 0
    // True means at least one level is nonzero. The lone 7 further down gives 232 / 256 = 0, so
    // that block returns false and need not be coded.
    EXPECT_TRUE(quantiseNonIntra(block, w.data(), 8, false));
    EXPECT_EQ(block[0], 12);
    EXPECT_EQ(block[1], -1);
    EXPECT_EQ(block[2], 0);
    int16_t zero[64] = {};
    zero[9] = 7;
    EXPECT_FALSE(quantiseNonIntra(zero, w.data(), 8, false));
}

TEST(Quantise, FastNonIntraStaysWithinOneOfExact) {
    std::mt19937 rng(7);
    // Weights start at 2 because 65536 / 2 = 32768 still fits the 16-bit reciprocal, while 65536 /
    // 1 does not.
    std::uniform_int_distribution<int> coefficient(-1100, 1100), weight(2, 255), scale(2, 112);
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<uint16_t> w(64), r(64);
        for (int i = 0; i < 64; ++i) {
            w[i] = static_cast<uint16_t>(weight(rng));
            r[i] = static_cast<uint16_t>(65536 / w[i]);
        }
        const int q = scale(rng);
        const bool mpeg1 = trial & 1;
        int16_t input[64], exact[64], fast[64];
        for (int i = 0; i < 64; ++i) {
            // The shift by 0 to 3 shrinks the range, down to about 137 in the last case, so that
            // levels around zero come up often.
            input[i] = exact[i] = fast[i] = static_cast<int16_t>(coefficient(rng) >> (trial % 4));
        }
        quantiseNonIntra(exact, w.data(), q, mpeg1);
        quantiseNonIntraFast(fast, w.data(), r.data(), q, mpeg1);
        for (int i = 0; i < 64; ++i) {
            ASSERT_LE(std::abs(fast[i] - exact[i]), 1) << "trial " << trial << " index " << i;
            // The tolerance of one alone would accept a level of the wrong sign: exact 0 and fast
            // 1 for an input of -3.
            ASSERT_TRUE(fast[i] == 0 || (fast[i] > 0) == (input[i] > 0));
        }
    }
    // A weight of 1 has no 16-bit reciprocal: the exact form is used.
    std::vector<uint16_t> ones(64, 1), zeroReciprocal(64, 0);
    int16_t a[64] = {}, b[64] = {};
    a[0] = b[0] = 500;
    quantiseNonIntra(a, ones.data(), 4, false);
    quantiseNonIntraFast(b, ones.data(), zeroReciprocal.data(), 4, false);
    EXPECT_EQ(a[0], b[0]);
}

#if defined(__x86_64__)
TEST(Quantise, PackedFastFormsEqualPlainFastForm) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coefficient(-2048, 2047), weight(1, 255), scale(1, 112),
        shift(0, 6);
    // SSE2 is part of every x86-64 processor, but AVX2 has to be asked for at run time or the call
    // could stop on an illegal instruction.
    const bool avx2 = __builtin_cpu_supports("avx2");
    auto check = [avx2](int16_t* input, const std::vector<uint16_t>& w, int q, bool mpeg1) {
        std::vector<uint16_t> r(64);
        // For a weight of 1 the cast turns 65536 into 0, the value that sends the fast form to the
        // exact calculation.
        for (int i = 0; i < 64; ++i) r[i] = static_cast<uint16_t>(65536 / w[i]);
        int16_t plain[64], sse2[64], wide[64];
        std::copy(input, input + 64, plain);
        std::copy(input, input + 64, sse2);
        std::copy(input, input + 64, wide);
        const bool a = quantiseNonIntraFast(plain, w.data(), r.data(), q, mpeg1);
        EXPECT_EQ(a, quantiseNonIntraFastSse2(sse2, w.data(), r.data(), q, mpeg1));
        if (avx2) {
            EXPECT_EQ(a, quantiseNonIntraFastAvx2(wide, w.data(), r.data(), q, mpeg1));
        }
        return std::equal(plain, plain + 64, sse2) &&
               (!avx2 || std::equal(plain, plain + 64, wide));
    };
    for (int trial = 0; trial < 200000; ++trial) {
        std::vector<uint16_t> w(64);
        // Setting bit 1 keeps weights at 2 or more (1 becomes 3), so six trials in seven use
        // reciprocals throughout. Every seventh trial may draw a 1 and so mixes in the zero
        // reciprocal.
        for (auto& v : w) v = static_cast<uint16_t>(trial % 7 ? weight(rng) | 2 : weight(rng));
        int16_t input[64];
        const int s = shift(rng);
        for (auto& v : input) v = static_cast<int16_t>(coefficient(rng) >> s);
        ASSERT_TRUE(check(input, w, scale(rng), trial & 1)) << "trial " << trial;
    }
    // Extremes: every coefficient at the limits, single coefficients, all zero.
    for (int16_t value : {0, 1, -1, 1023, -1023, 1024, -1024, 2047, -2048}) {
        for (int q : {1, 2, 3, 62, 112}) {
            for (int w : {1, 2, 16, 255}) {
                int16_t all[64], single[64] = {};
                std::fill(all, all + 64, value);
                // A single coefficient in the middle of the block tests that the nonzero flag is
                // gathered from all positions, not just the first ones.
                single[37] = value;
                ASSERT_TRUE(check(all, std::vector<uint16_t>(64, w), q, false)) << value;
                ASSERT_TRUE(check(single, std::vector<uint16_t>(64, w), q, true)) << value;
            }
        }
    }
}
#endif

// Division by multiplication must be exact over the whole range the intra
// quantiser feeds it: every divisor it uses, around every multiple.
TEST(Quantise, DivisionByMultiplicationIsExactBelowTwoToThe21) {
    // The divisors cover both steps of the intra quantiser: weights up to 255 and twice the scale,
    // up to 224. The numerators stay below the limit: 32 x 32768 + 127 = 1048703, about half of
    // 2^21.
    for (uint32_t d = 1; d <= 255; ++d) {
        const uint32_t magic = divisionMagic(d);
        for (uint32_t k = 0; k * d < (1u << 21); ++k) {
            // The quotient is k from k * d to k * d + d - 1, so an error would show at the ends of
            // that run. For d = 7 and k = 2 these are 14 and 20.
            for (uint32_t n : {k * d, k * d + d - 1}) {
                // The last run can cross the limit: for d = 255 it starts at 2097120 and ends at
                // 2097374, beyond 2^21 = 2097152.
                if (n >= (1u << 21)) continue;
                ASSERT_EQ(n / d, divideExactly(n, magic)) << n << " / " << d;
            }
        }
    }
}

TEST(Quantise, FastIntraEqualsTheExactOneOnRandomBlocksAndExtremes) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coefficient(-2048, 2047), weight(1, 255);
    for (int trial = 0; trial < 30000; ++trial) {
        uint8_t w[64];
        uint32_t magic[64];
        for (int i = 0; i < 64; ++i) {
            w[i] = static_cast<uint8_t>(trial % 5 ? weight(rng) : 16);
            magic[i] = divisionMagic(w[i]);
        }
        int16_t exact[64], fast[64];
        for (int i = 0; i < 64; ++i) {
            // The 16-bit limits alternate only when the trial divides by both 3 and 7; other
            // trials use random values. -32768 matters because its magnitude does not fit in 16
            // signed bits.
            const int extreme = trial % 3 == 0 ? (i & 1 ? 32767 : -32768) : coefficient(rng);
            exact[i] = fast[i] = static_cast<int16_t>(trial % 7 == 0 ? extreme : coefficient(rng));
        }
        const int32_t mquant = 1 + trial % 112, precision = trial % 4;
        const bool mpeg1 = trial & 1;
        const bool a = quantiseIntra(exact, precision, w, mquant, mpeg1);
        const bool b = quantiseIntraFast(fast, precision, w, magic, mquant, mpeg1);
        ASSERT_EQ(a, b) << "trial " << trial;
        ASSERT_TRUE(std::equal(exact, exact + 64, fast)) << "trial " << trial;
    }
}

#if defined(__x86_64__)
// The packed intra forms against the plain fast form: every coefficient value
// with every weight at the extreme scales, every scale with every weight over
// every value up to 2048, and mixed matrices; the DC at every precision and
// the clipping report.
TEST(Quantise, PackedFastIntraFormsEqualPlainFastForm) {
    using IntraFn = bool (*)(int16_t*, int32_t, const uint8_t*, const uint32_t*, int32_t, bool);
    std::vector<std::pair<const char*, IntraFn>> forms = {{"sse2", quantiseIntraFastSse2}};
    if (__builtin_cpu_supports("avx2")) forms.push_back({"avx2", quantiseIntraFastAvx2});
    auto checkMatrix = [&](const int16_t* input, const uint8_t* matrix, int q, int precision,
                           bool mpeg1) {
        uint32_t magic[64];
        // The magic numbers must belong to the matrix passed with them, so they are rebuilt for
        // every call.
        for (int i = 0; i < 64; ++i) magic[i] = divisionMagic(matrix[i]);
        int16_t plain[64];
        std::copy(input, input + 64, plain);
        const bool clipped = quantiseIntraFast(plain, precision, matrix, magic, q, mpeg1);
        for (const auto& [name, form] : forms) {
            int16_t packed[64];
            std::copy(input, input + 64, packed);
            const bool packedClipped = form(packed, precision, matrix, magic, q, mpeg1);
            if (packedClipped != clipped || !std::equal(plain, plain + 64, packed)) {
                // ASSERT macros need a function returning void, so the lambda records the failure
                // and returns false; the caller's ASSERT_TRUE then ends the test.
                ADD_FAILURE() << name << " w " << int(matrix[1]) << " q " << q << " first "
                              << input[0];
                return false;
            }
        }
        return true;
    };
    // True means that the packed forms agree with the plain one in levels and clipping flag. It
    // does not say whether anything was clipped.
    auto check = [&](const int16_t* input, int w, int q, int precision, bool mpeg1) {
        uint8_t matrix[64];
        std::fill(matrix, matrix + 64, static_cast<uint8_t>(w));
        return checkMatrix(input, matrix, q, precision, mpeg1);
    };
    int16_t block[64];
    for (int w = 1; w <= 255; ++w) {
        for (int q : {1, 2, 31, 112}) {
            // Steps of 64 walk through all 65536 values in 1024 blocks. Index 0 of each block is
            // quantised as DC, and the precision changes from one block to the next.
            for (int start = -32768; start < 32768; start += 64) {
                for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(start + i);
                ASSERT_TRUE(check(block, w, q, (start >> 6) & 3, q & 1));
            }
        }
        // Every magnitude the 16-bit form takes (up to 2043), at every scale.
        for (int q = 1; q <= 112; ++q) {
            for (int start = -2048; start < 2048; start += 64) {
                for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(start + i);
                ASSERT_TRUE(check(block, w, q, q & 3, w & 1));
            }
        }
    }
    // Mixed matrices, some with a weight of 1, in turn: each call takes its own.
    std::mt19937 rng(29);
    uint8_t matrices[3][64];
    for (auto& m : matrices)
        for (auto& v : m) v = static_cast<uint8_t>(1 + rng() % 255);
    std::fill(matrices[1], matrices[1] + 64, 16);
    // One odd weight in an otherwise flat matrix catches a form that takes a single weight for the
    // whole block.
    matrices[1][5] = 2;
    for (int n = 0; n < 3000; ++n) {
        // Values from -2300 to 2299 reach past 2043 on both sides, so blocks within the 16-bit
        // form's range and blocks beyond it follow each other.
        for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(int(rng() % 4600) - 2300);
        ASSERT_TRUE(checkMatrix(block, matrices[n % 3], 1 + n % 112, n & 3, n & 4));
    }
    // A lone large AC value reports clipping; the same value as DC does not.
    std::fill(block, block + 64, 0);
    block[0] = 32767;
    EXPECT_TRUE(check(block, 16, 2, 0, true));
    // (64000 + 8) / 16 = 4000 and (4000 + 2) / 4 = 1000, above 255, so this AC value clips. It
    // sits in the last position, while the large DC from before stays in place.
    block[63] = 2000;
    EXPECT_TRUE(check(block, 16, 2, 0, true));
}
#endif

TEST(InverseQuantise, Mpeg1OddificationAndSaturation) {
    std::vector<uint8_t> w(64, 16);
    int16_t block[64] = {};
    block[0] = 100;  // dc << 3
    block[1] = 3;    // 3 * 16 * 8 / 16 = 24 -> 23
    block[2] = -3;   // -24 -> -23
    block[3] = 1;    // 8 -> 7
    block[4] = 255;  // 2040 -> 2039
    // Even AC results move one step towards zero, so 24 becomes 23 and -24 becomes -23. The DC is
    // exempt: 800 stays even.
    inverseQuantiseIntra(block, 0, w.data(), 8, true);
    EXPECT_EQ(block[0], 800);
    EXPECT_EQ(block[1], 23);
    EXPECT_EQ(block[2], -23);
    EXPECT_EQ(block[3], 7);
    EXPECT_EQ(block[4], 2039);

    int16_t inter[64] = {};
    inter[0] = 1;   // (2 + 1) * 16 * 8 / 32 = 12 -> 11
    inter[1] = -2;  // (-4 - 1) * 16 * 8 / 32 = -20 -> -19
    inverseQuantiseNonIntra(inter, w.data(), 8, true);
    EXPECT_EQ(inter[0], 11);
    EXPECT_EQ(inter[1], -19);
    int16_t large[64] = {};
    large[2] = 255;  // 511 * 16 * 62 / 32 = 15841 -> 2047
    inverseQuantiseNonIntra(large, w.data(), 62, true);
    EXPECT_EQ(large[2], 2047);
}

TEST(InverseQuantise, Mpeg2MismatchControl) {
    std::vector<uint8_t> w(64, 16);
    int16_t even[64] = {};
    even[0] = 1;  // intra DC, dc_prec 0: 8; sum 8 is even -> last coefficient becomes 1
    // MPEG-2 leaves single coefficients even and looks at the sum of the block instead. An even
    // sum flips the lowest bit of coefficient 63, here from 0 to 1.
    inverseQuantiseIntra(even, 0, w.data(), 4, false);
    EXPECT_EQ(even[0], 8);
    EXPECT_EQ(even[63], 1);

    int16_t odd[64] = {};
    odd[0] = 1;
    odd[1] = 1;  // 1 * 16 * 3 / 16 = 3; sum 11 odd -> unchanged
    inverseQuantiseIntra(odd, 0, w.data(), 3, false);
    EXPECT_EQ(odd[1], 3);
    EXPECT_EQ(odd[63], 0);

    int16_t inter[64] = {};
    inter[63] = 1;  // (2 + 1) * 16 * 2 / 32 = 3, odd sum: unchanged
    inverseQuantiseNonIntra(inter, w.data(), 2, false);
    EXPECT_EQ(inter[63], 3);
    // Coefficient 63 counts in the sum and is also the one changed, so 10 becomes 11.
    inter[63] = 2;  // 5 * 16 * 4 / 32 = 10, even -> 11
    inverseQuantiseNonIntra(inter, w.data(), 4, false);
    EXPECT_EQ(inter[63], 11);
}

TEST(QuantiserScale, CodesForBothScaleTypes) {
    // The second argument picks the scale type. With 0 the scale is twice the code, so 62 gives
    // 31; with 1 it comes from the non-linear table, where codes 10 and 31 mean 12 and 112.
    EXPECT_EQ(scaleCode(12, 1), 10);
    EXPECT_EQ(scaleCode(112, 1), 31);
    EXPECT_EQ(scaleCode(1, 1), 1);
    EXPECT_EQ(scaleCode(8, 0), 4);
    EXPECT_EQ(scaleCode(62, 0), 31);
    EXPECT_EQ(nearestNonLinearScale(9), 8);  // tie 8 / 10 goes to the smaller
    EXPECT_EQ(nearestNonLinearScale(27), 28);
    // Requests above the table end at its largest scale, 112.
    EXPECT_EQ(nearestNonLinearScale(200), 112);
}

}  // namespace
}  // namespace morvane
