// Forward DCT, variants 1 to 4, packed with AVX2: the SSE2 form's passes on
// two blocks at once, one in each 128-bit lane.
#include <immintrin.h>

#include "video/dct.h"

namespace morvane {

namespace {

// Runs the column and row passes on two 8x8 blocks together, in place, the first block in the low
// 128-bit lane and the second in the high one. forwardDctBlocks walks the array in pairs and gives
// a leftover block to the SSE2 form. Within a pair, forwardDctPair loads both blocks, runs
// columnPass, transposes, runs rowPass and transposes back before storing. The steps used here
// stay inside their lane, so the blocks never mix. The processor must support AVX2.
inline __m256i mulHighRound(__m256i a, __m256i b) {
    // Bit 15 of the low half is the carry that adding 0x8000 to the full product would send into
    // the high half. For 2 * 23170 = 46340 the high half is 0 and the carry 1, so the result is 1.
    const __m256i carry = _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 15);
    return _mm256_add_epi16(_mm256_mulhi_epi16(a, b), carry);
}

template <bool kRounding>
inline __m256i mulHigh(__m256i a, __m256i b) {
    return kRounding ? mulHighRound(a, b) : _mm256_mulhi_epi16(a, b);
}

template <bool kRounding>
inline __m256i corrected(__m256i a) {
    return kRounding ? a : _mm256_or_si256(a, _mm256_set1_epi16(1));
}

inline __m256i adds(__m256i a, __m256i b) { return _mm256_adds_epi16(a, b); }
inline __m256i subs(__m256i a, __m256i b) { return _mm256_subs_epi16(a, b); }

// Each vector of x is one block row, so every lane position is a column and all columns advance
// together. The order of the adds and shifts has to match the plain form, because saturation and
// wrapping make the result depend on it.
template <bool kRounding>
void columnPass(__m256i* x) {
    const __m256i tan1 = _mm256_set1_epi16(13036), tan2 = _mm256_set1_epi16(27146);
    const __m256i tan3m1 = _mm256_set1_epi16(-21746), cos4 = _mm256_set1_epi16(23170);
    const __m256i t0 = _mm256_slli_epi16(adds(x[0], x[7]), 3);
    const __m256i t7 = _mm256_slli_epi16(subs(x[0], x[7]), 3);
    const __m256i t1 = _mm256_slli_epi16(adds(x[1], x[6]), 3);
    const __m256i t6 = _mm256_slli_epi16(subs(x[1], x[6]), 4);
    const __m256i t2 = _mm256_slli_epi16(adds(x[2], x[5]), 3);
    const __m256i t5 = _mm256_slli_epi16(subs(x[2], x[5]), 4);
    const __m256i t3 = _mm256_slli_epi16(adds(x[3], x[4]), 3);
    const __m256i t4 = _mm256_slli_epi16(subs(x[3], x[4]), 3);

    const __m256i tp03 = adds(t0, t3), tm03 = subs(t0, t3);
    const __m256i tp12 = adds(t1, t2), tm12 = subs(t1, t2);
    // The OR goes into tp65 and output rows 1, 2, 6 and 7, but not into tm65 or rows 3 and 5, just
    // as in the plain form; moving it would change the output.
    const __m256i tp65 = corrected<kRounding>(mulHigh<kRounding>(adds(t6, t5), cos4));
    const __m256i tm65 = mulHigh<kRounding>(subs(t6, t5), cos4);
    const __m256i tp465 = adds(t4, tm65), tm465 = subs(t4, tm65);
    const __m256i tp765 = adds(t7, tp65), tm765 = subs(t7, tp65);

    x[0] = adds(tp03, tp12);
    x[4] = subs(tp03, tp12);
    x[2] = corrected<kRounding>(adds(tm03, mulHigh<kRounding>(tm12, tan2)));
    x[6] = corrected<kRounding>(subs(mulHigh<kRounding>(tm03, tan2), tm12));
    x[1] = corrected<kRounding>(adds(tp765, mulHigh<kRounding>(tp465, tan1)));
    x[7] = corrected<kRounding>(subs(mulHigh<kRounding>(tp765, tan1), tp465));
    // Adding tm465 back restores the 1 taken off the tangent: for 1000 the truncating multiply
    // gives -332, and the sum 668 is about 1000 * tan(3pi/16).
    x[3] = subs(tm765, adds(mulHigh<kRounding>(tm465, tan3m1), tm465));
    x[5] = adds(adds(mulHigh<kRounding>(tm765, tan3m1), tm765), tm465);
}

// out[i] = column i of the rows in[0..7], in each lane.
void transpose8x8(const __m256i* in, __m256i* out) {
    __m256i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm256_unpacklo_epi16(in[2 * i], in[2 * i + 1]);
        a[2 * i + 1] = _mm256_unpackhi_epi16(in[2 * i], in[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        b[4 * i] = _mm256_unpacklo_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 1] = _mm256_unpackhi_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 2] = _mm256_unpacklo_epi32(a[4 * i + 1], a[4 * i + 3]);
        b[4 * i + 3] = _mm256_unpackhi_epi32(a[4 * i + 1], a[4 * i + 3]);
    }
    // b[0..3] hold column pairs 0-1, 2-3, 4-5 and 6-7 of rows 0..3, and b[4..7] the same pairs of
    // rows 4..7, so joining b[i] with b[i + 4] completes two columns.
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = _mm256_unpacklo_epi64(b[i], b[i + 4]);
        out[2 * i + 1] = _mm256_unpackhi_epi64(b[i], b[i + 4]);
    }
}

// Row tables as word pairs per lane, the same in both 128-bit lanes:
// [u][term pair][rows 0..3 / 4..7].
struct RowPairs {
    // The 32-bit lanes stand for different rows, and each row has its own scale, so one vector
    // mixes coefficients from four row tables. For u = 2, pair = 1, half = 1, lane 3 holds entries
    // 10 and 11 of row 7.
    __m256i c[8][2][2];
    RowPairs() {
        for (int u = 0; u < 8; ++u)
            for (int pair = 0; pair < 2; ++pair)
                for (int half = 0; half < 2; ++half) {
                    alignas(16) int16_t words[8];
                    for (int lane = 0; lane < 4; ++lane) {
                        const int16_t* w = ap922RowCoefficients(4 * half + lane);
                        words[2 * lane] = w[4 * u + 2 * pair];
                        words[2 * lane + 1] = w[4 * u + 2 * pair + 1];
                    }
                    c[u][pair][half] = _mm256_broadcastsi128_si256(
                        _mm_load_si128(reinterpret_cast<const __m128i*>(words)));
                }
    }
};

// column[c] holds element c of every row (lanes = rows); out[u] likewise.
void rowPass(const __m256i* column, __m256i* out) {
    static const RowPairs t;
    const __m256i round = _mm256_set1_epi32(1 << 19);
    // Even frequencies use the sums and odd ones the differences. Words a and b are interleaved in
    // term order, 2k then 2k + 1, to line up with the coefficient pairs; lo carries rows 0..3 and
    // hi rows 4..7.
    __m256i lo[2][2], hi[2][2];  // [sum | difference][terms 0, 1 | 2, 3] word pairs
    for (int d = 0; d < 2; ++d) {
        for (int k = 0; k < 2; ++k) {
            const __m256i a = d ? subs(column[2 * k], column[7 - 2 * k])
                                : adds(column[2 * k], column[7 - 2 * k]);
            const __m256i b = d ? subs(column[2 * k + 1], column[6 - 2 * k])
                                : adds(column[2 * k + 1], column[6 - 2 * k]);
            lo[d][k] = _mm256_unpacklo_epi16(a, b);
            hi[d][k] = _mm256_unpackhi_epi16(a, b);
        }
    }
    for (int u = 0; u < 8; ++u) {
        const int odd = u & 1;
        const __m256i l = _mm256_add_epi32(_mm256_madd_epi16(lo[odd][0], t.c[u][0][0]),
                                           _mm256_madd_epi16(lo[odd][1], t.c[u][1][0]));
        const __m256i h = _mm256_add_epi32(_mm256_madd_epi16(hi[odd][0], t.c[u][0][1]),
                                           _mm256_madd_epi16(hi[odd][1], t.c[u][1][1]));
        // Packing l before h puts rows 0..7 back in order within each lane.
        out[u] = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(l, round), 20),
                                    _mm256_srai_epi32(_mm256_add_epi32(h, round), 20));
    }
}

template <bool kRounding>
void forwardDctPair(int16_t* first, int16_t* second) {
    __m256i rows[8], columns[8];
    for (int i = 0; i < 8; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 8 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 8 * i));
        rows[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    }
    columnPass<kRounding>(rows);
    // rowPass wants one vector per block column and returns one per frequency, hence a transpose
    // on either side of it.
    transpose8x8(rows, columns);
    rowPass(columns, rows);
    transpose8x8(rows, columns);
    for (int i = 0; i < 8; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 8 * i),
                         _mm256_castsi256_si128(columns[i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(second + 8 * i),
                         _mm256_extracti128_si256(columns[i], 1));
    }
}

template <bool kRounding>
void forwardDctBlocks(int16_t* blocks, int32_t count) {
    // A block is 64 words, so a pair advances by 128. With count = 5, two pairs run here and the
    // fifth block goes to the SSE2 form, which must give identical values; a count of zero or less
    // does nothing.
    for (; count >= 2; count -= 2, blocks += 128) forwardDctPair<kRounding>(blocks, blocks + 64);
    if (count == 1) {
        kRounding ? forwardDctAp922RoundSse2(blocks) : forwardDctAp922TruncSse2(blocks);
    }
}

}  // namespace

void forwardDctAp922TruncAvx2(int16_t* blocks, int32_t count) {
    forwardDctBlocks<false>(blocks, count);
}

void forwardDctAp922RoundAvx2(int16_t* blocks, int32_t count) {
    forwardDctBlocks<true>(blocks, count);
}

}  // namespace morvane
