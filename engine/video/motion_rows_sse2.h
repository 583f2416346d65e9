// Row helpers shared by the packed motion kernels: one 16-sample row of a
// half-pel prediction per register, and the horizontal sums.
#pragma once
#include <emmintrin.h>

#include <cstdint>

namespace morvane::motion_rows {
// Internal linkage: the AVX2 file includes these too, and each file must keep
// the copy compiled for its own instruction set.
namespace {

inline __m128i loadRow(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The first 8 samples only, in the low half.
inline __m128i loadHalfRow(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline int flagIndex(int32_t halfX, int32_t halfY) { return (halfX & 1) | ((halfY & 1) << 1); }

// Half-pel row. The four-sample mean (a+b+c+d+2)>>2 is built from two byte
// averages x = avg(a,b), y = avg(c,d): avg(x,y) rounds up once too often
// exactly when a pair was odd and x+y is odd, so that bit is subtracted.
// With loadHalfRow, a row of 8 samples.
template <int HX, int HY, __m128i (*Load)(const uint8_t*) = loadRow>
inline __m128i predictedRow(const uint8_t* r, int32_t stride) {
    const __m128i a = Load(r);
    if constexpr (!HX && !HY) {
        return a;
    } else if constexpr (!HY) {
        return _mm_avg_epu8(a, Load(r + 1));
    } else if constexpr (!HX) {
        return _mm_avg_epu8(a, Load(r + stride));
    } else {
        const __m128i b = Load(r + 1), c = Load(r + stride), d = Load(r + stride + 1);
        const __m128i x = _mm_avg_epu8(a, b), y = _mm_avg_epu8(c, d);
        const __m128i oddPair = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
        const __m128i fix =
            _mm_and_si128(_mm_and_si128(oddPair, _mm_xor_si128(x, y)), _mm_set1_epi8(1));
        return _mm_sub_epi8(_mm_avg_epu8(x, y), fix);
    }
}

// Four 32-bit sums of (p - b)^2 over the 16 samples.
inline __m128i squaredDifferences(__m128i p, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(b, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(b, zero));
    return _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
}

// Sum of the two 64-bit lanes of a psadbw accumulator.
inline int32_t horizontalSad(__m128i sum) {
    return _mm_cvtsi128_si32(_mm_add_epi32(sum, _mm_unpackhi_epi64(sum, sum)));
}

inline int32_t horizontalSum32(__m128i sum) {
    sum = _mm_add_epi32(sum, _mm_unpackhi_epi64(sum, sum));
    sum = _mm_add_epi32(sum, _mm_shufflelo_epi16(sum, 0x4E));
    return _mm_cvtsi128_si32(sum);
}

}  // namespace
}  // namespace morvane::motion_rows
