// Packed forms of the fast quantisers, the same values as their plain forms:
// the non-intra one eight coefficients per step, the intra one four.
#include <emmintrin.h>

#include "video/quantise.h"

namespace morvane {
namespace {

// high16(a * b) + ((low16(a * b) / 2 + a / 2) / 32768) in unsigned 16-bit lanes.
inline __m128i scaledProduct(__m128i a, __m128i b) {
    // The carry stands in for adding a to the product, so the result comes close to a * (b + 1) /
    // 65536 and makes up for a reciprocal b that was rounded down. Both terms are halved so that
    // their sum fits 16 bits. With a = 48 and b = 21845 (65536 / 3), high is 15 and low 65520;
    // 32760 + 24 reaches 32768, so the carry turns 15 into 16.
    const __m128i high = _mm_mulhi_epu16(a, b);
    const __m128i low = _mm_mullo_epi16(a, b);
    const __m128i carry =
        _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(low, 1), _mm_srli_epi16(a, 1)), 15);
    return _mm_add_epi16(high, carry);
}

}  // namespace

bool quantiseNonIntraFastSse2(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                              int32_t mquant, bool mpeg1) {
    // A scale of 1 would need the reciprocal 65536, which does not fit a 16-bit lane; 2 gives
    // 32768, which survives the cast because the products are unsigned.
    if (mquant <= 1) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    const __m128i q = _mm_set1_epi16(static_cast<int16_t>(65536 / mquant));
    const __m128i limit = _mm_set1_epi16(1023);
    const __m128i maximum = _mm_set1_epi16(mpeg1 ? 255 : 2047);
    const __m128i zero = _mm_setzero_si128();
    __m128i result[8];
    __m128i outOfRange = zero, any = zero;
    for (int i = 0; i < 8; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(matrix + 8 * i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reciprocal + 8 * i));
        const __m128i sign = _mm_srai_epi16(x, 15);
        const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
        // Magnitudes up to 1023 and weights up to 255 give at most 32736 + 127, within an unsigned
        // lane. For x = -100, w = 16 and mquant = 4, t is 3208, the products give 200 and then 50,
        // the shift leaves 25, and the sign makes it -25.
        const __m128i t = _mm_add_epi16(_mm_slli_epi16(magnitude, 5), _mm_srli_epi16(w, 1));
        const __m128i y = _mm_srli_epi16(scaledProduct(scaledProduct(t, r), q), 1);
        // |x| above 1023 (or -32768), a weight without reciprocal, or y above the maximum.
        outOfRange = _mm_or_si128(outOfRange, _mm_cmpgt_epi16(magnitude, limit));
        outOfRange = _mm_or_si128(outOfRange, _mm_cmplt_epi16(magnitude, zero));
        outOfRange = _mm_or_si128(outOfRange, _mm_cmpeq_epi16(r, zero));
        outOfRange = _mm_or_si128(outOfRange, _mm_cmpgt_epi16(y, maximum));
        any = _mm_or_si128(any, y);
        // Held back from block, since the fallback below must still find the unquantised
        // coefficients there.
        result[i] = _mm_sub_epi16(_mm_xor_si128(y, sign), sign);
    }
    if (_mm_movemask_epi8(outOfRange)) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    for (int i = 0; i < 8; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), result[i]);
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF;
}

}  // namespace morvane

namespace morvane {
namespace {

// (n * magic) >> 29 in each unsigned 32-bit lane; the products stay below 2^50.
inline __m128i divideLanes(__m128i n, __m128i magic) {
    // The multiply reads just the even lanes, so the odd ones are shifted down for a second
    // multiply and back up after. Quotients stay below 2^21, so the halves merge without overlap.
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(n, magic), 29);
    const __m128i odd =
        _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), _mm_srli_epi64(magic, 32)), 29);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// Four AC coefficients in 32-bit lanes; `clipped` gathers the lanes above 255.
inline __m128i quantiseFour(__m128i x, __m128i weight, __m128i magic, __m128i rounding,
                            __m128i scaleMagic, __m128i maximum, __m128i& clipped) {
    const __m128i sign = _mm_srai_epi32(x, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
    const __m128i t = _mm_add_epi32(_mm_slli_epi32(magnitude, 5), _mm_srli_epi32(weight, 1));
    __m128i y = divideLanes(_mm_add_epi32(divideLanes(t, magic), rounding), scaleMagic);
    // Tested before the clamp and against 255 even when maximum is 2047, so a level that is kept
    // whole can still set the flag.
    clipped = _mm_or_si128(clipped, _mm_cmpgt_epi32(y, _mm_set1_epi32(255)));
    const __m128i over = _mm_cmpgt_epi32(y, maximum);
    y = _mm_or_si128(_mm_and_si128(over, maximum), _mm_andnot_si128(over, y));
    return _mm_sub_epi32(_mm_xor_si128(y, sign), sign);
}

}  // namespace

bool quantiseIntraFastSse2(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                           const uint32_t* weightMagic, int32_t mquant, bool mpeg1) {
    // Taken first, because the loop overwrites block[0] with a level made by the AC rule.
    const int16_t dc = quantisedIntraDc(block[0], dcPrecision);
    const __m128i rounding = _mm_set1_epi32((3 * mquant + 2) / 4);
    const __m128i scaleMagic =
        _mm_set1_epi32(static_cast<int32_t>(divisionMagic(static_cast<uint32_t>(2 * mquant))));
    const __m128i maximum = _mm_set1_epi32(mpeg1 ? 255 : 2047);
    const __m128i zero = _mm_setzero_si128();
    __m128i clipped = zero;
    for (int i = 0; i < 64; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i w =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix + i)), zero);
        const __m128i xSign = _mm_srai_epi16(x, 15);
        __m128i y[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i x32 = h ? _mm_unpackhi_epi16(x, xSign) : _mm_unpacklo_epi16(x, xSign);
            const __m128i w32 = h ? _mm_unpackhi_epi16(w, zero) : _mm_unpacklo_epi16(w, zero);
            const __m128i magic =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weightMagic + i + 4 * h));
            // Lane 0 of clipped is shared by coefficients 0, 4, 8 and so on, so the DC flag has to
            // be cleared before the second half adds its own.
            y[h] = quantiseFour(x32, w32, magic, rounding, scaleMagic, maximum, clipped);
            // The DC lane is quantised apart and never reports clipping.
            if (i + h == 0) clipped = _mm_and_si128(clipped, _mm_setr_epi32(0, -1, -1, -1));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), _mm_packs_epi32(y[0], y[1]));
    }
    block[0] = dc;
    return _mm_movemask_epi8(clipped) != 0;
}

}  // namespace morvane
