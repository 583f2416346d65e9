// The fast non-intra quantiser with AVX2: sixteen coefficients per step, the
// same values as the plain fast form.
#include <immintrin.h>

#include "video/quantise.h"

namespace morvane {
namespace {

// high16(a * b) + ((low16(a * b) / 2 + a / 2) / 32768) in unsigned 16-bit lanes.
inline __m256i scaledProduct(__m256i a, __m256i b) {
    const __m256i high = _mm256_mulhi_epu16(a, b);
    const __m256i low = _mm256_mullo_epi16(a, b);
    const __m256i carry =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(low, 1), _mm256_srli_epi16(a, 1)), 15);
    return _mm256_add_epi16(high, carry);
}

inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

}  // namespace

bool quantiseNonIntraFastAvx2(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                              int32_t mquant, bool mpeg1) {
    if (mquant <= 1) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    const __m256i q = _mm256_set1_epi16(static_cast<int16_t>(65536 / mquant));
    const __m256i limit = _mm256_set1_epi16(1023);
    const __m256i maximum = _mm256_set1_epi16(mpeg1 ? 255 : 2047);
    const __m256i zero = _mm256_setzero_si256();
    __m256i result[4];
    __m256i outOfRange = zero, any = zero;
    for (int i = 0; i < 4; ++i) {
        const __m256i x = load(block + 16 * i);
        const __m256i w = load(matrix + 16 * i);
        const __m256i r = load(reciprocal + 16 * i);
        const __m256i sign = _mm256_srai_epi16(x, 15);
        const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(x, sign), sign);
        const __m256i t =
            _mm256_add_epi16(_mm256_slli_epi16(magnitude, 5), _mm256_srli_epi16(w, 1));
        const __m256i y = _mm256_srli_epi16(scaledProduct(scaledProduct(t, r), q), 1);
        // |x| above 1023 (or -32768), a weight without reciprocal, or y above the maximum.
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpgt_epi16(magnitude, limit));
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpgt_epi16(zero, magnitude));
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpeq_epi16(r, zero));
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpgt_epi16(y, maximum));
        any = _mm256_or_si256(any, y);
        result[i] = _mm256_sub_epi16(_mm256_xor_si256(y, sign), sign);
    }
    if (_mm256_movemask_epi8(outOfRange)) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16 * i), result[i]);
    return !_mm256_testz_si256(any, any);
}

}  // namespace morvane
