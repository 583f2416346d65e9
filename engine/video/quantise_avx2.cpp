// The fast quantisers with AVX2, the same values as their plain forms: the
// non-intra one sixteen coefficients per step, the intra one eight.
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

namespace morvane {
namespace {

// (n * magic) >> 29 in each unsigned 32-bit lane; the products stay below 2^50.
inline __m256i divideLanes(__m256i n, __m256i magic) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, magic), 29);
    const __m256i odd = _mm256_srli_epi64(
        _mm256_mul_epu32(_mm256_srli_epi64(n, 32), _mm256_srli_epi64(magic, 32)), 29);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// Eight AC coefficients in 32-bit lanes; `clipped` gathers the lanes above 255.
inline __m256i quantiseEight(__m256i x, __m256i weight, __m256i magic, __m256i rounding,
                             __m256i scaleMagic, __m256i maximum, __m256i& clipped) {
    const __m256i t =
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_abs_epi32(x), 5), _mm256_srli_epi32(weight, 1));
    const __m256i y = divideLanes(_mm256_add_epi32(divideLanes(t, magic), rounding), scaleMagic);
    clipped = _mm256_or_si256(clipped, _mm256_cmpgt_epi32(y, _mm256_set1_epi32(255)));
    return _mm256_sign_epi32(_mm256_min_epi32(y, maximum), x);
}

}  // namespace

bool quantiseIntraFastAvx2(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                           const uint32_t* weightMagic, int32_t mquant, bool mpeg1) {
    const int16_t dc = quantisedIntraDc(block[0], dcPrecision);
    const __m256i rounding = _mm256_set1_epi32((3 * mquant + 2) / 4);
    const __m256i scaleMagic =
        _mm256_set1_epi32(static_cast<int32_t>(divisionMagic(static_cast<uint32_t>(2 * mquant))));
    const __m256i maximum = _mm256_set1_epi32(mpeg1 ? 255 : 2047);
    __m256i clipped = _mm256_setzero_si256();
    for (int i = 0; i < 64; i += 16) {
        __m256i y[2];
        for (int h = 0; h < 2; ++h) {
            const int at = i + 8 * h;
            const __m256i x = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at)));
            const __m256i w = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix + at)));
            y[h] =
                quantiseEight(x, w, load(weightMagic + at), rounding, scaleMagic, maximum, clipped);
            // The DC lane is quantised apart and never reports clipping.
            if (at == 0) clipped = _mm256_blend_epi32(clipped, _mm256_setzero_si256(), 1);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(y[0], y[1]), 0xD8));
    }
    block[0] = dc;
    return !_mm256_testz_si256(clipped, clipped);
}

}  // namespace morvane
