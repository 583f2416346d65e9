// Packed form of the fast non-intra quantiser: eight coefficients per step,
// the same values as the plain fast form.
#include <emmintrin.h>

#include "video/quantise.h"

namespace morvane {
namespace {

// high16(a * b) + ((low16(a * b) / 2 + a / 2) / 32768) in unsigned 16-bit lanes.
inline __m128i scaledProduct(__m128i a, __m128i b) {
    const __m128i high = _mm_mulhi_epu16(a, b);
    const __m128i low = _mm_mullo_epi16(a, b);
    const __m128i carry =
        _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(low, 1), _mm_srli_epi16(a, 1)), 15);
    return _mm_add_epi16(high, carry);
}

}  // namespace

bool quantiseNonIntraFastSse2(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                              int32_t mquant, bool mpeg1) {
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
        const __m128i t = _mm_add_epi16(_mm_slli_epi16(magnitude, 5), _mm_srli_epi16(w, 1));
        const __m128i y = _mm_srli_epi16(scaledProduct(scaledProduct(t, r), q), 1);
        // |x| above 1023 (or -32768), a weight without reciprocal, or y above the maximum.
        outOfRange = _mm_or_si128(outOfRange, _mm_cmpgt_epi16(magnitude, limit));
        outOfRange = _mm_or_si128(outOfRange, _mm_cmplt_epi16(magnitude, zero));
        outOfRange = _mm_or_si128(outOfRange, _mm_cmpeq_epi16(r, zero));
        outOfRange = _mm_or_si128(outOfRange, _mm_cmpgt_epi16(y, maximum));
        any = _mm_or_si128(any, y);
        result[i] = _mm_sub_epi16(_mm_xor_si128(y, sign), sign);
    }
    if (_mm_movemask_epi8(outOfRange)) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    for (int i = 0; i < 8; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), result[i]);
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF;
}

}  // namespace morvane
