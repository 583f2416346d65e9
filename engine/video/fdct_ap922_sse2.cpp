// Forward DCT, variants 1 to 4, packed: the column pass on eight columns at a
// time, then the row pass with multiply-add against each row's table.
#include "video/dct.h"
#include "video/dct_sse2.h"

namespace morvane {

namespace {

// Rounding high-half multiply: (a * b + 0x8000) >> 16.
inline __m128i mulHighRound(__m128i a, __m128i b) {
    // The shift leaves bit 15 of the low half, 0 or 1, which is exactly the carry that adding
    // 0x8000 would send into the high half. With a = 2 and b = 23170 the product 46340 has a high
    // half of 0 and bit 15 set, so the result is 1 where the plain high half gives 0.
    const __m128i carry = _mm_srli_epi16(_mm_mullo_epi16(a, b), 15);
    return _mm_add_epi16(_mm_mulhi_epi16(a, b), carry);
}

template <bool kRounding>
inline __m128i mulHigh(__m128i a, __m128i b) {
    return kRounding ? mulHighRound(a, b) : _mm_mulhi_epi16(a, b);
}

// The plain high half rounds down, so its results sit low on average. Without rounding, setting
// bit 0 raises even words by one and leaves odd ones alone, which offsets that bias; with rounding
// the value passes unchanged.
template <bool kRounding>
inline __m128i corrected(__m128i a) {
    return kRounding ? a : _mm_or_si128(a, _mm_set1_epi16(1));
}

template <bool kRounding>
void columnPass(__m128i* x) {
    // Tangents scaled by 65536, e.g. 13036 / 65536 = 0.1989 = tan(pi/16). The tangent of 3pi/16
    // (0.6682) would exceed a signed word, so the table value is that minus 1 and the multiplicand
    // is added back after the product. cos4 is cos(pi/4) / 2 for the same reason.
    const __m128i tan1 = _mm_set1_epi16(13036), tan2 = _mm_set1_epi16(27146);
    const __m128i tan3m1 = _mm_set1_epi16(-21746), cos4 = _mm_set1_epi16(23170);
    // The shift adds three fraction bits. It does not saturate, so the sums must stay within
    // -4096..4095; inputs of -255..255 give at most 510 * 8 = 4080.
    const __m128i t0 = _mm_slli_epi16(_mm_adds_epi16(x[0], x[7]), 3);
    const __m128i t7 = _mm_slli_epi16(_mm_subs_epi16(x[0], x[7]), 3);
    const __m128i t1 = _mm_slli_epi16(_mm_adds_epi16(x[1], x[6]), 3);
    // One bit more than the others, here and for t5, because cos4 holds only half the cosine.
    const __m128i t6 = _mm_slli_epi16(_mm_subs_epi16(x[1], x[6]), 4);
    const __m128i t2 = _mm_slli_epi16(_mm_adds_epi16(x[2], x[5]), 3);
    const __m128i t5 = _mm_slli_epi16(_mm_subs_epi16(x[2], x[5]), 4);
    const __m128i t3 = _mm_slli_epi16(_mm_adds_epi16(x[3], x[4]), 3);
    const __m128i t4 = _mm_slli_epi16(_mm_subs_epi16(x[3], x[4]), 3);

    const __m128i tp03 = _mm_adds_epi16(t0, t3), tm03 = _mm_subs_epi16(t0, t3);
    const __m128i tp12 = _mm_adds_epi16(t1, t2), tm12 = _mm_subs_epi16(t1, t2);
    const __m128i tp65 = corrected<kRounding>(mulHigh<kRounding>(_mm_adds_epi16(t6, t5), cos4));
    const __m128i tm65 = mulHigh<kRounding>(_mm_subs_epi16(t6, t5), cos4);
    const __m128i tp465 = _mm_adds_epi16(t4, tm65), tm465 = _mm_subs_epi16(t4, tm65);
    const __m128i tp765 = _mm_adds_epi16(t7, tp65), tm765 = _mm_subs_epi16(t7, tp65);

    x[0] = _mm_adds_epi16(tp03, tp12);
    x[4] = _mm_subs_epi16(tp03, tp12);
    // The tangent form computes a + b * tan instead of a * cos + b * sin, so the output is left
    // too large by 1 / cos. That factor depends on the output row, so the row pass needs
    // coefficients per row.
    x[2] = corrected<kRounding>(_mm_adds_epi16(tm03, mulHigh<kRounding>(tm12, tan2)));
    x[6] = corrected<kRounding>(_mm_subs_epi16(mulHigh<kRounding>(tm03, tan2), tm12));
    x[1] = corrected<kRounding>(_mm_adds_epi16(tp765, mulHigh<kRounding>(tp465, tan1)));
    x[7] = corrected<kRounding>(_mm_subs_epi16(mulHigh<kRounding>(tp765, tan1), tp465));
    x[3] = _mm_subs_epi16(tm765, _mm_adds_epi16(mulHigh<kRounding>(tm465, tan3m1), tm465));
    x[5] = _mm_adds_epi16(_mm_adds_epi16(mulHigh<kRounding>(tm765, tan3m1), tm765), tm465);
}

// Row tables as word pairs per lane: [u][term pair][rows 0..3 / 4..7].
struct RowPairs {
    __m128i c[8][2][2];
    RowPairs() {
        for (int u = 0; u < 8; ++u)
            for (int pair = 0; pair < 2; ++pair)
                for (int half = 0; half < 2; ++half) {
                    // _mm_madd_epi16 adds the products of neighbouring words, so the two
                    // coefficients of a pair must sit side by side in their row's lane. For u = 1,
                    // pair = 1, half = 1, lane = 2, words 4 and 5 take w[6] and w[7] of row 6.
                    alignas(16) int16_t words[8];
                    for (int lane = 0; lane < 4; ++lane) {
                        const int16_t* w = ap922RowCoefficients(4 * half + lane);
                        words[2 * lane] = w[4 * u + 2 * pair];
                        words[2 * lane + 1] = w[4 * u + 2 * pair + 1];
                    }
                    c[u][pair][half] = _mm_load_si128(reinterpret_cast<const __m128i*>(words));
                }
    }
};

// column[c] holds element c of every row (lanes = rows); out[u] likewise.
void rowPass(const __m128i* column, __m128i* out) {
    static const RowPairs t;
    // Half of 1 << 20, so the final shift by 20 rounds to nearest.
    const __m128i round = _mm_set1_epi32(1 << 19);
    __m128i term[2][4];  // butterfly sums and differences
    for (int i = 0; i < 4; ++i) {
        term[0][i] = _mm_adds_epi16(column[i], column[7 - i]);
        term[1][i] = _mm_subs_epi16(column[i], column[7 - i]);
    }
    const sse2::Pairs p01[2] = {sse2::interleave(term[0][0], term[0][1]),
                                sse2::interleave(term[1][0], term[1][1])};
    const sse2::Pairs p23[2] = {sse2::interleave(term[0][2], term[0][3]),
                                sse2::interleave(term[1][2], term[1][3])};
    // Even outputs weight inputs n and 7 - n equally and odd ones with opposite signs, so four
    // sums or four differences replace eight inputs.
    for (int u = 0; u < 8; ++u) {
        const int odd = u & 1;
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(p01[odd].lo, t.c[u][0][0]),
                                         _mm_madd_epi16(p23[odd].lo, t.c[u][1][0]));
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(p01[odd].hi, t.c[u][0][1]),
                                         _mm_madd_epi16(p23[odd].hi, t.c[u][1][1]));
        out[u] = sse2::roundShiftPack({lo, hi}, round, 20);
    }
}

// Columns go first because the loaded rows already hold one column per lane. The transposes on
// either side of rowPass turn lanes into rows and back. kRounding reaches only the column pass;
// the row pass rounds the same way in both variants.
template <bool kRounding>
void forwardDct(int16_t* block) {
    __m128i rows[8], columns[8];
    sse2::load8x8(block, rows);
    columnPass<kRounding>(rows);
    sse2::transpose8x8(rows, columns);
    rowPass(columns, rows);
    sse2::transpose8x8(rows, columns);
    sse2::store8x8(block, columns);
}

}  // namespace

void forwardDctAp922TruncSse2(int16_t* block) { forwardDct<false>(block); }

void forwardDctAp922RoundSse2(int16_t* block) { forwardDct<true>(block); }

}  // namespace morvane
