// Prediction subtraction, packed: eight bytes widened to words per row.
#include <emmintrin.h>

#include "video/dct.h"

namespace morvane {

// Both pictures share rowStride, while block is filled densely, eight values per row; none of the
// pointers needs alignment.
void subtractPredictionSse2(const uint8_t* prediction, const uint8_t* current, int32_t rowStride,
                            int16_t* block) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 8; ++i) {
        // Loads exactly eight bytes, so nothing beyond the block's row is read.
        const __m128i c =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(current + i * rowStride));
        const __m128i p =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction + i * rowStride));
        // Zero-extended samples keep the difference within -255..255, so 10 - 200 gives -190
        // without wrapping.
        const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(p, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), d);
    }
}

}  // namespace morvane
