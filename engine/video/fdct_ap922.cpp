// Forward DCT, variants 1 to 4: the AP-922 method on saturating 16-bit words.
// These plain forms model the packed arithmetic word for word: saturating
// adds, wrapping shifts, high-half multiplies (truncating with the OR-1
// correction for variants 1 and 3, rounding for 2 and 4), 32-bit wrapping
// multiply-add in the row pass.
#include <algorithm>
#include <cstdint>

#include "video/dct.h"

namespace morvane {

namespace {

// Transforms one 8x8 block in place, columnPass first and then rowPass. The order is fixed: the
// column pass leaves each output row with a scale of its own, and the row pass removes it through
// the coefficient table picked by row number. The rounding choice is a template argument that
// affects the column pass only, so both variants share rowPass.
constexpr int16_t kTan1 = 13036;     // tan(pi/16) * 2^16
constexpr int16_t kTan2 = 27146;     // tan(2pi/16) * 2^16
// tan(3pi/16) * 2^16 is about 43790, too large for a signed word, so 1 is taken off the tangent
// and the users add the multiplicand back.
constexpr int16_t kTan3m1 = -21746;  // (tan(3pi/16) - 1) * 2^16
constexpr int16_t kCos4 = 23170;     // cos(pi/4) * 2^15

int16_t adds(int32_t a, int32_t b) {
    return static_cast<int16_t>(std::clamp(a + b, -32768, 32767));
}
int16_t subs(int32_t a, int32_t b) {
    return static_cast<int16_t>(std::clamp(a - b, -32768, 32767));
}
// Bits shifted out are lost: 4096 shifted by 3 becomes -32768. Block values of -255..255 stay
// clear of this, their sums reaching at most 510 * 16 = 8160.
int16_t shl(int16_t a, int n) { return static_cast<int16_t>(static_cast<uint16_t>(a) << n); }

// For 2 * 23170 = 46340 the truncating form gives 0 and the rounding form (46340 + 32768) >> 16 =
// 1.
template <bool kRounding>
int16_t mulHigh(int16_t a, int16_t b) {
    const int32_t p = int32_t{a} * b;
    return static_cast<int16_t>(kRounding ? (p + 0x8000) >> 16 : p >> 16);
}

// The truncating form ORs 1 into words that went through a multiply.
template <bool kRounding>
int16_t corrected(int16_t a) {
    return kRounding ? a : static_cast<int16_t>(a | 1);
}

template <bool kRounding>
void columnPass(int16_t* b) {
    for (int c = 0; c < 8; ++c) {
        int16_t* x = b + c;
        const int16_t t0 = shl(adds(x[0], x[56]), 3), t7 = shl(subs(x[0], x[56]), 3);
        // t6 and t5 are shifted one bit further because kCos4 is scaled by 2^15, so a high-half
        // multiply by it also halves the result.
        const int16_t t1 = shl(adds(x[8], x[48]), 3), t6 = shl(subs(x[8], x[48]), 4);
        const int16_t t2 = shl(adds(x[16], x[40]), 3), t5 = shl(subs(x[16], x[40]), 4);
        const int16_t t3 = shl(adds(x[24], x[32]), 3), t4 = shl(subs(x[24], x[32]), 3);

        const int16_t tp03 = adds(t0, t3), tm03 = subs(t0, t3);
        const int16_t tp12 = adds(t1, t2), tm12 = subs(t1, t2);
        const int16_t tp65 = corrected<kRounding>(mulHigh<kRounding>(adds(t6, t5), kCos4));
        const int16_t tm65 = mulHigh<kRounding>(subs(t6, t5), kCos4);
        const int16_t tp465 = adds(t4, tm65), tm465 = subs(t4, tm65);
        const int16_t tp765 = adds(t7, tp65), tm765 = subs(t7, tp65);

        x[0] = adds(tp03, tp12);
        x[32] = subs(tp03, tp12);
        x[16] = corrected<kRounding>(adds(tm03, mulHigh<kRounding>(tm12, kTan2)));
        x[48] = corrected<kRounding>(subs(mulHigh<kRounding>(tm03, kTan2), tm12));
        x[8] = corrected<kRounding>(adds(tp765, mulHigh<kRounding>(tp465, kTan1)));
        x[56] = corrected<kRounding>(subs(mulHigh<kRounding>(tp765, kTan1), tp465));
        x[24] = subs(tm765, adds(mulHigh<kRounding>(tm465, kTan3m1), tm465));
        x[40] = adds(adds(mulHigh<kRounding>(tm765, kTan3m1), tm765), tm465);
    }
}

void rowPass(int16_t* b) {
    for (int r = 0; r < 8; ++r) {
        int16_t* x = b + 8 * r;
        int16_t sum[4], diff[4];
        for (int i = 0; i < 4; ++i) {
            sum[i] = adds(x[i], x[7 - i]);
            diff[i] = subs(x[i], x[7 - i]);
        }
        const int16_t* w = ap922RowCoefficients(r);
        int16_t out[8];
        for (int u = 0; u < 8; ++u) {
            const int16_t* in = (u & 1) ? diff : sum;
            // Half of 2^20, for rounding; unsigned so that overflow wraps as in the packed add. A
            // block of all ones reaches row 0 as 64s, each sum is 128, and output 0 is (4 * 128 *
            // 16384 + 2^19) >> 20 = 8.
            uint32_t acc = 1u << 19;
            for (int i = 0; i < 4; ++i) acc += static_cast<uint32_t>(int32_t{in[i]} * w[4 * u + i]);
            out[u] =
                static_cast<int16_t>(std::clamp(static_cast<int32_t>(acc) >> 20, -32768, 32767));
        }
        std::copy(out, out + 8, x);
    }
}

}  // namespace

void forwardDctAp922TruncPlain(int16_t* block) {
    columnPass<false>(block);
    rowPass(block);
}

void forwardDctAp922RoundPlain(int16_t* block) {
    columnPass<true>(block);
    rowPass(block);
}

}  // namespace morvane
