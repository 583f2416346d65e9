// Inverse DCT, variant 0 and reference, packed: the Chen-Wang flow on 32-bit
// lanes, eight rows (then eight columns) at a time. Every product of a stage
// is a multiply-add of two 16-bit inputs; the rotation by cos(pi/4) is built
// from shifts, so all sums wrap at 32 bits exactly like the plain form. The
// all-zero shortcuts of the plain form give the same values as the full flow.
#include "video/dct.h"
#include "video/dct_sse2.h"

namespace morvane {

namespace {

using sse2::Pairs;

constexpr int16_t kW1 = 2841, kW2 = 2676, kW3 = 2408, kW5 = 1609, kW6 = 1108, kW7 = 565;

Pairs shiftLeft(const Pairs& v, int n) {
    return {_mm_slli_epi32(v.lo, n), _mm_slli_epi32(v.hi, n)};
}
Pairs shiftRight(const Pairs& v, int n) {
    return {_mm_srai_epi32(v.lo, n), _mm_srai_epi32(v.hi, n)};
}
Pairs plus(const Pairs& v, __m128i c) { return {_mm_add_epi32(v.lo, c), _mm_add_epi32(v.hi, c)}; }

// Sign-extended 32-bit lanes of eight words.
Pairs widen(__m128i words) {
    return {_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16),
            _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16)};
}

// (181 x + 128) >> 8, 181 = 128 + 32 + 16 + 4 + 1.
Pairs rotate(const Pairs& x) {
    const Pairs t = sse2::add(sse2::add(shiftLeft(x, 7), shiftLeft(x, 5)),
                              sse2::add(sse2::add(shiftLeft(x, 4), shiftLeft(x, 2)), x));
    return shiftRight(plus(t, _mm_set1_epi32(128)), 8);
}

// The stages common to both passes. x0, x1: the scaled inputs 0 and 4;
// x2..x7: the first-stage products (already rounded and shifted in the column pass).
struct Stages {
    Pairs x0, x1, x2, x3, x4, x5, x6, x7;
};

// out[k] for k = 0..7 before the final shift.
void finish(Stages s, Pairs* out) {
    Pairs x8 = sse2::add(s.x0, s.x1);
    Pairs x0 = sse2::sub(s.x0, s.x1);
    const Pairs x1 = sse2::add(s.x4, s.x6);
    Pairs x4 = sse2::sub(s.x4, s.x6);
    const Pairs x6 = sse2::add(s.x5, s.x7);
    const Pairs x5 = sse2::sub(s.x5, s.x7);

    const Pairs x7 = sse2::add(x8, s.x3);
    x8 = sse2::sub(x8, s.x3);
    const Pairs x3 = sse2::add(x0, s.x2);
    x0 = sse2::sub(x0, s.x2);
    const Pairs x2 = rotate(sse2::add(x4, x5));
    x4 = rotate(sse2::sub(x4, x5));

    out[0] = sse2::add(x7, x1);
    out[1] = sse2::add(x3, x2);
    out[2] = sse2::add(x0, x4);
    out[3] = sse2::add(x8, x6);
    out[4] = sse2::sub(x8, x6);
    out[5] = sse2::sub(x0, x4);
    out[6] = sse2::sub(x3, x2);
    out[7] = sse2::sub(x7, x1);
}

// The first-stage products: madd of (b1, b7), (b5, b3), (b2, b6).
Stages firstStage(const __m128i* b, __m128i bias, int shift) {
    const Pairs p17 = sse2::interleave(b[1], b[7]);
    const Pairs p53 = sse2::interleave(b[5], b[3]);
    const Pairs p26 = sse2::interleave(b[2], b[6]);
    auto product = [&](const Pairs& p, int16_t a, int16_t c) {
        return shiftRight(plus(sse2::madd(p, sse2::pairConstant(a, c)), bias), shift);
    };
    Stages s;
    s.x4 = product(p17, kW1, kW7);
    s.x5 = product(p17, kW7, -kW1);
    s.x6 = product(p53, kW5, kW3);
    s.x7 = product(p53, kW3, -kW5);
    s.x2 = product(p26, kW6, -kW2);
    s.x3 = product(p26, kW2, kW6);
    return s;
}

// column[k] holds element k of each of eight rows; out[n] element n of each row.
void rowPass(const __m128i* column, __m128i* out) {
    Stages s = firstStage(column, _mm_setzero_si128(), 0);
    s.x0 = plus(shiftLeft(widen(column[0]), 11), _mm_set1_epi32(128));
    s.x1 = shiftLeft(widen(column[4]), 11);
    Pairs r[8];
    finish(s, r);
    for (int n = 0; n < 8; ++n) {
        // (x >> 8) stored as a 16-bit word: keep the low 16 bits, sign-extended.
        const Pairs v = shiftRight(shiftLeft(shiftRight(r[n], 8), 16), 16);
        out[n] = _mm_packs_epi32(v.lo, v.hi);
    }
}

// row[k] holds row k (lanes = columns); out[n] is output row n.
void columnPass(const __m128i* row, __m128i* out) {
    Stages s = firstStage(row, _mm_set1_epi32(4), 3);
    s.x0 = plus(shiftLeft(widen(row[0]), 8), _mm_set1_epi32(8192));
    s.x1 = shiftLeft(widen(row[4]), 8);
    Pairs r[8];
    finish(s, r);
    const __m128i low = _mm_set1_epi16(-256), high = _mm_set1_epi16(255);
    for (int n = 0; n < 8; ++n) {
        const Pairs v = shiftRight(r[n], 14);
        out[n] = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(v.lo, v.hi), low), high);
    }
}

}  // namespace

void inverseDctChenWangSse2(int16_t* block) {
    __m128i rows[8], columns[8];
    sse2::load8x8(block, rows);
    sse2::transpose8x8(rows, columns);
    rowPass(columns, rows);  // rows[n]: element n of every row
    sse2::transpose8x8(rows, columns);
    columnPass(columns, rows);
    sse2::store8x8(block, rows);
}

}  // namespace morvane
