// Forward DCT, variant 0, packed. The LL&M flow is exact integer arithmetic
// up to each descaling, so every output is one integer linear form of the
// inputs: the packed form applies those forms with multiply-add of word pairs.
// For inputs -255..255 every row result fits a word, so the values equal the
// plain form's.
#include "video/dct.h"
#include "video/dct_sse2.h"

namespace morvane {

namespace {

struct LlmPairs {
    __m128i c[8][2];  // [u]: terms (0, 1) and (2, 3) of the butterfly
    LlmPairs() {
        for (int u = 0; u < 8; ++u)
            for (int pair = 0; pair < 2; ++pair)
                c[u][pair] =
                    sse2::pairConstant(static_cast<int16_t>(llmCoefficient(u, 2 * pair)),
                                       static_cast<int16_t>(llmCoefficient(u, 2 * pair + 1)));
    }
};

// out[u] (lanes as the input) = (sum_n M(u, n) in[n] + round) >> shift.
void llmPass(const __m128i* in, __m128i* out, const LlmPairs& m, __m128i round, int shift) {
    __m128i term[2][4];  // butterfly sums (even outputs) and differences (odd outputs)
    for (int i = 0; i < 4; ++i) {
        term[0][i] = _mm_add_epi16(in[i], in[7 - i]);
        term[1][i] = _mm_sub_epi16(in[i], in[7 - i]);
    }
    const sse2::Pairs p01[2] = {sse2::interleave(term[0][0], term[0][1]),
                                sse2::interleave(term[1][0], term[1][1])};
    const sse2::Pairs p23[2] = {sse2::interleave(term[0][2], term[0][3]),
                                sse2::interleave(term[1][2], term[1][3])};
    for (int u = 0; u < 8; ++u) {
        const int odd = u & 1;
        const sse2::Pairs sum =
            sse2::add(sse2::madd(p01[odd], m.c[u][0]), sse2::madd(p23[odd], m.c[u][1]));
        out[u] = sse2::roundShiftPack(sum, round, shift);
    }
}

}  // namespace

void forwardDctLlmSse2(int16_t* block) {
    static const LlmPairs m;
    __m128i rows[8], columns[8];
    sse2::load8x8(block, rows);
    sse2::transpose8x8(rows, columns);
    // Rows: descale by 11 keeping two fraction bits.
    llmPass(columns, rows, m, _mm_set1_epi32(1 << 10), 11);
    sse2::transpose8x8(rows, columns);
    // Columns: descale by 15, then the final (x + 4) >> 3 folded into one shift.
    llmPass(columns, rows, m, _mm_set1_epi32((1 << 14) + (1 << 17)), 18);
    sse2::store8x8(block, rows);
}

}  // namespace morvane
