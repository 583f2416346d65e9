// Helpers shared by the packed transform kernels: 8x8 word transposes and
// multiply-add of interleaved word pairs. They are local to each file that
// includes them, so the copies in files built for AVX2 never replace the
// SSE2 ones at link time.
#pragma once
#include <emmintrin.h>

#include <cstdint>

namespace morvane::sse2 {
namespace {

inline void load8x8(const int16_t* b, __m128i* r) {
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * i));
}

inline void store8x8(int16_t* b, const __m128i* r) {
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 8 * i), r[i]);
}

// out[i] = column i of the rows in[0..7].
inline void transpose8x8(const __m128i* in, __m128i* out) {
    const __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
    const __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
    const __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
    const __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    out[0] = _mm_unpacklo_epi64(b0, b4);
    out[1] = _mm_unpackhi_epi64(b0, b4);
    out[2] = _mm_unpacklo_epi64(b1, b5);
    out[3] = _mm_unpackhi_epi64(b1, b5);
    out[4] = _mm_unpacklo_epi64(b2, b6);
    out[5] = _mm_unpackhi_epi64(b2, b6);
    out[6] = _mm_unpacklo_epi64(b3, b7);
    out[7] = _mm_unpackhi_epi64(b3, b7);
}

// Word pair (a, b) in every 32-bit lane, for multiply-add with interleaved data.
inline __m128i pairConstant(int16_t a, int16_t b) {
    return _mm_set1_epi32(static_cast<int32_t>(
        (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16) | static_cast<uint16_t>(a)));
}

// Interleaved word pairs of two 8-lane vectors: lanes 0..3 and lanes 4..7.
struct Pairs {
    __m128i lo, hi;
};

inline Pairs interleave(__m128i a, __m128i b) {
    return {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
}

inline Pairs madd(const Pairs& p, __m128i c) {
    return {_mm_madd_epi16(p.lo, c), _mm_madd_epi16(p.hi, c)};
}

inline Pairs add(const Pairs& a, const Pairs& b) {
    return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}

inline Pairs sub(const Pairs& a, const Pairs& b) {
    return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
}

// (v + round) >> shift in each 32-bit lane, then packed to 16 bits with saturation.
inline __m128i roundShiftPack(const Pairs& v, __m128i round, int shift) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(v.lo, round), shift),
                           _mm_srai_epi32(_mm_add_epi32(v.hi, round), shift));
}

}  // namespace
}  // namespace morvane::sse2
