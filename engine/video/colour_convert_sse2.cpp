// RGB to Y Cb Cr, packed: four pixels per register. Each pixel's (B, R) and
// (G, x) word pairs are multiplied-and-added against the Q15 row, giving the
// integer form's sums exactly; the scale by 219 or 224 is made of shifts.
#include <emmintrin.h>

#include "video/colour_convert.h"

namespace morvane {

namespace {

struct PackedRow {
    __m128i blueRed, green, offset;
    bool luma;
};

inline __m128i pair(int32_t low, int32_t high) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) |
                                               (static_cast<uint32_t>(low) & 0xFFFFu)));
}

PackedRow packedRow(const int32_t* q, bool luma) {
    return {pair(q[2], q[0]), pair(q[1], 0), _mm_set1_epi32(luma ? 540672 : 4210688), luma};
}

// One component of four pixels as 32-bit lanes.
inline __m128i component(__m128i blueRed, __m128i greenX, const PackedRow& row) {
    const __m128i s =
        _mm_add_epi32(_mm_madd_epi16(blueRed, row.blueRed), _mm_madd_epi16(greenX, row.green));
    // 219 s = 256 s - 32 s - 4 s - s; 224 s = 256 s - 32 s.
    __m128i scaled = _mm_sub_epi32(_mm_slli_epi32(s, 8), _mm_slli_epi32(s, 5));
    if (row.luma) scaled = _mm_sub_epi32(scaled, _mm_add_epi32(_mm_slli_epi32(s, 2), s));
    return _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(scaled, 8), row.offset), 15);
}

}  // namespace

void convertRowSse2(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                    uint8_t* cb, uint8_t* cr) {
    const PackedRow rows[3] = {packedRow(m.yq, true), packedRow(m.uq, false),
                               packedRow(m.vq, false)};
    uint8_t* out[3] = {y, cb, cr};
    const __m128i byteMask = _mm_set1_epi32(0x00FF00FF);
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        __m128i blueRed[4], greenX[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i px =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgrx + 4 * (i + 4 * k)));
            blueRed[k] = _mm_and_si128(px, byteMask);
            greenX[k] = _mm_and_si128(_mm_srli_epi32(px, 8), byteMask);
        }
        for (int c = 0; c < 3; ++c) {
            const __m128i w01 = _mm_packs_epi32(component(blueRed[0], greenX[0], rows[c]),
                                                component(blueRed[1], greenX[1], rows[c]));
            const __m128i w23 = _mm_packs_epi32(component(blueRed[2], greenX[2], rows[c]),
                                                component(blueRed[3], greenX[3], rows[c]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + i), _mm_packus_epi16(w01, w23));
        }
    }
    convertRowInteger(bgrx + 4 * i, width - i, m, y + i, cb + i, cr + i);
}

}  // namespace morvane
