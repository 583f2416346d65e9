// RGB to Y Cb Cr, packed with AVX2: the SSE2 form's arithmetic on eight pixels
// per register.
#include <immintrin.h>

#include "video/colour_convert.h"

namespace morvane {

namespace {

// Converts 32 pixels per step into the three planes by splitting each pixel into two word pairs
// and multiply-adding them against weights packed in the same layout. The weights, offset and
// scale of each component are prepared once per call, then every block of pixels is loaded once
// and reused for all three components. Whatever is left at the end of the row goes to the SSE2
// converter.
struct PackedRow {
    __m256i blueRed, green, offset, scale;
};

inline __m256i pair(int32_t low, int32_t high) {
    // The mask keeps a negative low weight, such as -5538, from spreading its sign bits over the
    // high word.
    return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(high) << 16) |
                                                  (static_cast<uint32_t>(low) & 0xFFFFu)));
}

PackedRow packedRow(const int32_t* q, bool luma) {
    // The order mirrors the pixel words: blue low and red high, green low and the ignored byte
    // high, where weight 0 cancels it. Each Q15 weight must fit a signed 16-bit word; the largest
    // in the table is about 23442.
    return {pair(q[2], q[0]), pair(q[1], 0), _mm256_set1_epi32(luma ? 540672 : 4210688),
            _mm256_set1_epi32(luma ? 219 : 224)};
}

inline __m256i component(__m256i blueRed, __m256i greenX, const PackedRow& row) {
    const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(blueRed, row.blueRed),
                                       _mm256_madd_epi16(greenX, row.green));
    const __m256i scaled = _mm256_srai_epi32(_mm256_mullo_epi32(s, row.scale), 8);
    return _mm256_srai_epi32(_mm256_add_epi32(scaled, row.offset), 15);
}

}  // namespace

void convertRowAvx2(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                    uint8_t* cb, uint8_t* cr) {
    const PackedRow rows[3] = {packedRow(m.yq, true), packedRow(m.uq, false),
                               packedRow(m.vq, false)};
    uint8_t* out[3] = {y, cb, cr};
    const __m256i byteMask = _mm256_set1_epi32(0x00FF00FF);
    // packs/packus work per 128-bit lane; this restores pixel order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = 0;
    for (; i + 32 <= width; i += 32) {
        __m256i blueRed[4], greenX[4];
        for (int k = 0; k < 4; ++k) {
            const __m256i px =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgrx + 4 * (i + 8 * k)));
            blueRed[k] = _mm256_and_si256(px, byteMask);
            greenX[k] = _mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask);
        }
        for (int c = 0; c < 3; ++c) {
            // Results lie within 16..240, so neither signed nor unsigned saturation alters a
            // value.
            const __m256i w01 = _mm256_packs_epi32(component(blueRed[0], greenX[0], rows[c]),
                                                   component(blueRed[1], greenX[1], rows[c]));
            const __m256i w23 = _mm256_packs_epi32(component(blueRed[2], greenX[2], rows[c]),
                                                   component(blueRed[3], greenX[3], rows[c]));
            // Before the permute the dwords hold pixels 0-3, 8-11, 16-19, 24-27, then 4-7, 12-15
            // and so on.
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w01, w23), order);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + i), bytes);
        }
    }
    // At most 31 pixels remain: for width 100, i is 96 and 4 pixels are passed on.
    convertRowSse2(bgrx + 4 * i, width - i, m, y + i, cb + i, cr + i);
}

}  // namespace morvane
