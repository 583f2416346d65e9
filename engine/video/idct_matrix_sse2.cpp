// Inverse DCT, variants 1 to 4, packed: the matrix form with multiply-add of
// word pairs; the even and odd halves of the matrix give outputs n and 7 - n.
#include "video/dct.h"
#include "video/dct_sse2.h"

namespace morvane {

namespace {

struct MatrixPairs {
    __m128i even[4][2];  // n = 0..3: (W(0,n), W(2,n)), (W(4,n), W(6,n))
    __m128i odd[4][2];   // (W(1,n), W(3,n)), (W(5,n), W(7,n))
    MatrixPairs() {
        const int16_t* w = dctMatrix14();
        for (int n = 0; n < 4; ++n) {
            even[n][0] = sse2::pairConstant(w[8 * 0 + n], w[8 * 2 + n]);
            even[n][1] = sse2::pairConstant(w[8 * 4 + n], w[8 * 6 + n]);
            odd[n][0] = sse2::pairConstant(w[8 * 1 + n], w[8 * 3 + n]);
            odd[n][1] = sse2::pairConstant(w[8 * 5 + n], w[8 * 7 + n]);
        }
    }
};

// out[n] (lanes r) = saturate16((sum_k W(k, n) column_k[r] + round) >> shift).
void matrixPass(const __m128i* column, __m128i* out, const MatrixPairs& m, int shift) {
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const sse2::Pairs p02 = sse2::interleave(column[0], column[2]);
    const sse2::Pairs p46 = sse2::interleave(column[4], column[6]);
    const sse2::Pairs p13 = sse2::interleave(column[1], column[3]);
    const sse2::Pairs p57 = sse2::interleave(column[5], column[7]);
    for (int n = 0; n < 4; ++n) {
        const sse2::Pairs even =
            sse2::add(sse2::madd(p02, m.even[n][0]), sse2::madd(p46, m.even[n][1]));
        const sse2::Pairs odd =
            sse2::add(sse2::madd(p13, m.odd[n][0]), sse2::madd(p57, m.odd[n][1]));
        out[n] = sse2::roundShiftPack(sse2::add(even, odd), round, shift);
        out[7 - n] = sse2::roundShiftPack(sse2::sub(even, odd), round, shift);
    }
}

}  // namespace

void inverseDctMatrixSse2(int16_t* block) {
    static const MatrixPairs m;
    __m128i rows[8], columns[8];
    sse2::load8x8(block, rows);
    sse2::transpose8x8(rows, columns);
    matrixPass(columns, rows, m, 12);  // rows of the transposed intermediate
    sse2::transpose8x8(rows, columns);
    matrixPass(columns, rows, m, 19);
    sse2::store8x8(block, rows);
}

}  // namespace morvane
