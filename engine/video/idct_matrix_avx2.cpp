// Inverse DCT, variants 1 to 4, packed with AVX2: the SSE2 form's matrix
// passes with all eight lanes of a multiply-add in one register.
#include <immintrin.h>

#include "video/dct.h"
#include "video/dct_sse2.h"

namespace morvane {

namespace {

// The 16-bit casts stop a negative a from spreading its sign bits over b. a lands in the low word,
// matching the order interleave produces, so multiply-add pairs each input with its own weight.
inline __m256i pairConstant256(int16_t a, int16_t b) {
    return _mm256_set1_epi32(static_cast<int32_t>(
        (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16) | static_cast<uint16_t>(a)));
}

// Four columns are enough, because DCT symmetry makes W(k, 7 - n) equal W(k, n) for even k and its
// negative for odd k.
struct MatrixPairs {
    __m256i even[4][2];  // n = 0..3: (W(0,n), W(2,n)), (W(4,n), W(6,n))
    __m256i odd[4][2];   // (W(1,n), W(3,n)), (W(5,n), W(7,n))
    MatrixPairs() {
        const int16_t* w = dctMatrix14();
        for (int n = 0; n < 4; ++n) {
            even[n][0] = pairConstant256(w[8 * 0 + n], w[8 * 2 + n]);
            even[n][1] = pairConstant256(w[8 * 4 + n], w[8 * 6 + n]);
            odd[n][0] = pairConstant256(w[8 * 1 + n], w[8 * 3 + n]);
            odd[n][1] = pairConstant256(w[8 * 5 + n], w[8 * 7 + n]);
        }
    }
};

// Word pairs (a[r], b[r]) for r = 0..7 in one register.
inline __m256i interleave(__m128i a, __m128i b) {
    // Joining two 128-bit unpacks keeps r in order across the register, which the 256-bit unpack
    // would not.
    return _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
}

// Packing the two halves as separate 128-bit operands preserves lane order and saturates to 16
// bits.
inline __m128i roundShiftPack(__m256i v, __m256i round, int shift) {
    const __m256i s = _mm256_srai_epi32(_mm256_add_epi32(v, round), shift);
    return _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
}

void matrixPass(const __m128i* column, __m128i* out, const MatrixPairs& m, int shift) {
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    const __m256i p02 = interleave(column[0], column[2]), p46 = interleave(column[4], column[6]);
    const __m256i p13 = interleave(column[1], column[3]), p57 = interleave(column[5], column[7]);
    for (int n = 0; n < 4; ++n) {
        const __m256i even = _mm256_add_epi32(_mm256_madd_epi16(p02, m.even[n][0]),
                                              _mm256_madd_epi16(p46, m.even[n][1]));
        const __m256i odd = _mm256_add_epi32(_mm256_madd_epi16(p13, m.odd[n][0]),
                                             _mm256_madd_epi16(p57, m.odd[n][1]));
        out[n] = roundShiftPack(_mm256_add_epi32(even, odd), round, shift);
        // The mirrored output reuses both sums, with the odd one subtracted.
        out[7 - n] = roundShiftPack(_mm256_sub_epi32(even, odd), round, shift);
    }
}

}  // namespace

void inverseDctMatrixAvx2(int16_t* block) {
    // Built once, on the first call, from the matrix as dctMatrix14 returns it then.
    static const MatrixPairs m;
    __m128i rows[8], columns[8];
    sse2::load8x8(block, rows);
    // Registers must hold element k of all rows for the row pass. The second transpose turns its
    // output back into rows, so the same routine then works down the columns.
    sse2::transpose8x8(rows, columns);
    matrixPass(columns, rows, m, 12);
    sse2::transpose8x8(rows, columns);
    matrixPass(columns, rows, m, 19);
    sse2::store8x8(block, rows);
}

}  // namespace morvane
