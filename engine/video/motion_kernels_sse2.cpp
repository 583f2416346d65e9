// Packed (SSE2) block-matching kernels: one 16-sample row per register.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "video/motion_kernels.h"
#include "video/motion_rows_sse2.h"

namespace morvane {
namespace {

using namespace motion_rows;

// HX and HY are template arguments, so the choice of interpolation is made once per call and not
// once per row. psadbw leaves two partial sums in the low halves of the 64-bit lanes; a row adds
// at most 16 * 255 = 4080, so 32-bit additions are enough.
template <int HX, int HY>
int32_t sadHalfPelRows(const uint8_t* reference, const uint8_t* block, int32_t stride, int32_t rows,
                       int32_t limit) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t y = 0; y < rows; y += 4) {
        // The second condition serves row counts that are not a multiple of four: with rows = 6
        // the second group adds rows 4 and 5 only.
        for (int32_t k = 0; k < 4 && y + k < rows; ++k) {
            const int32_t row = (y + k) * stride;
            sum = _mm_add_epi32(sum, _mm_sad_epu8(predictedRow<HX, HY>(reference + row, stride),
                                                  loadRow(block + row)));
        }
        // Only the full-pel search stops early; a partial sum is already >= limit.
        if (HX == 0 && HY == 0 && horizontalSad(sum) >= limit) break;
    }
    return horizontalSad(sum);
}

// Squared differences arrive in four 32-bit lanes, unlike the two of psadbw, so the total needs
// horizontalSum32. There is no limit here: every row is always added.
template <int HX, int HY>
int32_t sseHalfPelRows(const uint8_t* reference, const uint8_t* block, int32_t stride,
                       int32_t rows) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t row = y * stride;
        sum = _mm_add_epi32(sum, squaredDifferences(predictedRow<HX, HY>(reference + row, stride),
                                                    loadRow(block + row)));
    }
    return horizontalSum32(sum);
}

// Each direction is interpolated and rounded to bytes first, then the two are averaged rounding
// up: samples 10 and 13 predict 12. SQUARED picks both the per-row measure and the matching
// reduction; the two must change together, since horizontalSad would miss half of the squared
// lanes.
template <int FX, int FY, int BX, int BY, bool SQUARED>
int32_t bidirectionalRows(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                          int32_t stride, int32_t rows) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t row = y * stride;
        const __m128i p = _mm_avg_epu8(predictedRow<FX, FY>(forward + row, stride),
                                       predictedRow<BX, BY>(backward + row, stride));
        const __m128i b = loadRow(block + row);
        sum = _mm_add_epi32(sum, SQUARED ? squaredDifferences(p, b) : _mm_sad_epu8(p, b));
    }
    return SQUARED ? horizontalSum32(sum) : horizontalSad(sum);
}

int32_t sadHalfPelSse2(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                       int32_t halfX, int32_t halfY, int32_t rows, int32_t limit) {
    using Fn = int32_t (*)(const uint8_t*, const uint8_t*, int32_t, int32_t, int32_t);
    // The order must follow flagIndex, which puts halfX in bit 0 and halfY in bit 1: halfX = 0,
    // halfY = 1 gives index 2, the <0, 1> entry.
    static constexpr Fn table[4] = {sadHalfPelRows<0, 0>, sadHalfPelRows<1, 0>,
                                    sadHalfPelRows<0, 1>, sadHalfPelRows<1, 1>};
    return table[flagIndex(halfX, halfY)](reference, block, rowStride, rows, limit);
}

int32_t sseHalfPelSse2(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                       int32_t halfX, int32_t halfY, int32_t rows) {
    using Fn = int32_t (*)(const uint8_t*, const uint8_t*, int32_t, int32_t);
    static constexpr Fn table[4] = {sseHalfPelRows<0, 0>, sseHalfPelRows<1, 0>,
                                    sseHalfPelRows<0, 1>, sseHalfPelRows<1, 1>};
    return table[flagIndex(halfX, halfY)](reference, block, rowStride, rows);
}

using BidirectionalRowsFn = int32_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, int32_t,
                                        int32_t);

// F has to be a template parameter because its bits become template arguments; b can stay an
// ordinary argument because the switch names each instantiation. F = 2 gives FX = 0, FY = 1.
template <bool SQUARED, int F>
constexpr BidirectionalRowsFn bidirectionalEntry(int b) {
    constexpr int FX = F & 1, FY = F >> 1;
    switch (b) {
        case 0:
            return bidirectionalRows<FX, FY, 0, 0, SQUARED>;
        case 1:
            return bidirectionalRows<FX, FY, 1, 0, SQUARED>;
        case 2:
            return bidirectionalRows<FX, FY, 0, 1, SQUARED>;
        default:
            return bidirectionalRows<FX, FY, 1, 1, SQUARED>;
    }
}

template <bool SQUARED>
int32_t bidirectionalSse2(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                          int32_t rowStride, int32_t fhx, int32_t fhy, int32_t bhx, int32_t bhy,
                          int32_t rows) {
    // The first index holds the forward flags and the second the backward ones, both in flagIndex
    // order. Forward (1, 0) with backward (0, 1) selects table[1][2], which is
    // bidirectionalRows<1, 0, 0, 1, SQUARED>.
    static constexpr BidirectionalRowsFn table[4][4] = {
        {bidirectionalEntry<SQUARED, 0>(0), bidirectionalEntry<SQUARED, 0>(1),
         bidirectionalEntry<SQUARED, 0>(2), bidirectionalEntry<SQUARED, 0>(3)},
        {bidirectionalEntry<SQUARED, 1>(0), bidirectionalEntry<SQUARED, 1>(1),
         bidirectionalEntry<SQUARED, 1>(2), bidirectionalEntry<SQUARED, 1>(3)},
        {bidirectionalEntry<SQUARED, 2>(0), bidirectionalEntry<SQUARED, 2>(1),
         bidirectionalEntry<SQUARED, 2>(2), bidirectionalEntry<SQUARED, 2>(3)},
        {bidirectionalEntry<SQUARED, 3>(0), bidirectionalEntry<SQUARED, 3>(1),
         bidirectionalEntry<SQUARED, 3>(2), bidirectionalEntry<SQUARED, 3>(3)},
    };
    return table[flagIndex(fhx, fhy)][flagIndex(bhx, bhy)](forward, backward, block, rowStride,
                                                           rows);
}

// Returns the sum of squares less s * s / 256, which is 256 times the variance of the 16x16 block.
// With half the samples 0 and half 2, s = 256 and the squares add up to 512, so the result is 512
// - 256 = 256, a variance of 1.
int32_t blockVarianceSse2(const uint8_t* block, int32_t rowStride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero, squares = zero;
    for (int32_t y = 0; y < 16; ++y) {
        const __m128i v = loadRow(block + y * rowStride);
        sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        squares =
            _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    // s can reach 256 * 255 = 65280, whose square does not fit in 32 bits; after the shift by 8 it
    // does again.
    const int64_t s = horizontalSad(sum);
    return horizontalSum32(squares) - static_cast<int32_t>((s * s) >> 8);
}

// Gathers a 4x4 block into one register, row k in bytes 4k to 4k + 3. The memcpy reads exactly
// four bytes a row at any alignment, so nothing to the right of the block is touched.
inline __m128i loadFourRows(const uint8_t* p, int32_t stride) {
    int32_t r[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&r[k], p + k * stride, 4);
    const __m128i low = _mm_unpacklo_epi32(_mm_cvtsi32_si128(r[0]), _mm_cvtsi32_si128(r[1]));
    const __m128i high = _mm_unpacklo_epi32(_mm_cvtsi32_si128(r[2]), _mm_cvtsi32_si128(r[3]));
    return _mm_unpacklo_epi64(low, high);
}

// The whole 4x4 sum at once: when it reaches the limit so did the plain partial sum.
int32_t sadSubsampledSse2(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                          int32_t) {
    return horizontalSad(
        _mm_sad_epu8(loadFourRows(block, rowStride), loadFourRows(reference, rowStride)));
}

// The block stays in a register; each position costs four loads and a psadbw.
void sadSubsampledMapSse2(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                          int32_t columns, int32_t rows, uint16_t* out, int32_t outStride) {
    const __m128i b = loadFourRows(block, rowStride);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            const __m128i r = loadFourRows(reference + y * rowStride + x, rowStride);
            // Sixteen differences of at most 255 give 4080 at most, so the cast loses nothing.
            // outStride is separate from columns, which lets preSearch fill a rectangle inside a
            // larger map.
            out[y * outStride + x] = static_cast<uint16_t>(horizontalSad(_mm_sad_epu8(b, r)));
        }
    }
}

// One position at a time, without the early-exit checks of the search kernel.
void sadFullPelMapSse2(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                       int32_t blockRows, int32_t columns, int32_t rows, uint16_t* out,
                       int32_t outStride) {
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            const uint8_t* p = reference + y * rowStride + x;
            __m128i sum = _mm_setzero_si128();
            for (int32_t r = 0; r < blockRows; ++r) {
                sum = _mm_add_epi32(
                    sum, _mm_sad_epu8(loadRow(p + r * rowStride), loadRow(block + r * rowStride)));
            }
            // Sixteen rows reach at most 65280, which still fits in 16 bits; a taller block could
            // wrap here.
            out[y * outStride + x] = static_cast<uint16_t>(horizontalSad(sum));
        }
    }
}

// One reference row as the three horizontal positions see it: the full-pel
// samples, the two horizontal halves, and the odd bits of their pairs that
// the four-sample mean needs (see predictedRow).
struct HalfPelRow {
    __m128i full, left, right, leftOdd, rightOdd;
};

// Reads 18 samples, from p[-1] to p[16], so the row needs a valid neighbour on both sides. The xor
// values are meaningful in their lowest bit only; meanOfHalves masks the rest away.
inline HalfPelRow halfPelRow(const uint8_t* p) {
    const __m128i a = loadRow(p - 1), b = loadRow(p), c = loadRow(p + 1);
    return {b, _mm_avg_epu8(a, b), _mm_avg_epu8(b, c), _mm_xor_si128(a, b), _mm_xor_si128(b, c)};
}

// For pairs (0, 1) and (0, 0) the averages are x = 1 and y = 0, and avg(x, y) gives 1 where (1 +
// 2) >> 2 is 0; an odd pair and differing low bits set fix, which restores 0. For (1, 1) and (0,
// 0) no pair is odd, and the correct 1 is kept.
inline __m128i meanOfHalves(__m128i x, __m128i y, __m128i oddX, __m128i oddY) {
    const __m128i fix = _mm_and_si128(_mm_and_si128(_mm_or_si128(oddX, oddY), _mm_xor_si128(x, y)),
                                      _mm_set1_epi8(1));
    return _mm_sub_epi8(_mm_avg_epu8(x, y), fix);
}

// The three predictions half a row below `above`: left, middle and right.
struct BetweenRows {
    __m128i left, middle, right;
};

inline BetweenRows between(const HalfPelRow& above, const HalfPelRow& below) {
    return {meanOfHalves(above.left, below.left, above.leftOdd, below.leftOdd),
            _mm_avg_epu8(above.full, below.full),
            meanOfHalves(above.right, below.right, above.rightOdd, below.rightOdd)};
}

// Each reference row is loaded and halved once; the predictions between two
// rows serve the block row below them and then the one above.
void sadHalfPelNeighboursSse2(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                              int32_t rows, int32_t* out) {
    __m128i sum[9];
    for (__m128i& s : sum) s = _mm_setzero_si128();
    HalfPelRow row, next = halfPelRow(reference);
    // The row above the block is read here and the row below it in the last pass of the loop, so
    // the reference must extend one row beyond the block both ways. halfPelStep calls this kernel
    // only for interior positions for that reason.
    BetweenRows above = between(halfPelRow(reference - rowStride), next);
    for (int32_t y = 0; y < rows; ++y) {
        row = next;
        next = halfPelRow(reference + (y + 1) * rowStride);
        const BetweenRows below = between(row, next);
        const __m128i b = loadRow(block + y * rowStride);
        // Index k stands for the half-pel offset (k % 3 - 1, k / 3 - 1), which is how halfPelStep
        // decodes it; k = 5 is (1, 0). The order also settles ties there, as the first smallest
        // wins.
        const __m128i predictions[9] = {above.left, above.middle, above.right,
                                        row.left,   row.full,     row.right,
                                        below.left, below.middle, below.right};
        for (int k = 0; k < 9; ++k) sum[k] = _mm_add_epi32(sum[k], _mm_sad_epu8(predictions[k], b));
        above = below;
    }
    for (int k = 0; k < 9; ++k) out[k] = horizontalSad(sum[k]);
}

// The smallest SAD first (unsigned lanes compared as signed after flipping
// their top bit), then its positions from the lanes equal to it. A row's
// last eight are read from its end, overlapping the eight before, which
// changes neither.
MapMinimum firstMinimumSse2(const uint16_t* sads, int32_t stride, int32_t columns, int32_t rows,
                            int32_t cx, int32_t cy, int32_t limit) {
    // Narrower maps would make columns - 8 negative and the loads start before the row.
    if (columns < 8 || rows <= 0)
        return plainMotionKernels().firstMinimum(sads, stride, columns, rows, cx, cy, limit);
    auto load = [&](int32_t x, int32_t y) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sads + y * stride + x));
    };
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    // The largest signed word, which is 65535 after flipping, so any value can replace it.
    __m128i low = _mm_set1_epi16(0x7FFF);
    for (int32_t x = 0; x < columns; x += 8) {
        // With 20 columns the loads start at 0, 8 and 12.
        const int32_t at = std::min(x, columns - 8);
        for (int32_t y = 0; y < rows; ++y)
            low = _mm_min_epi16(low, _mm_xor_si128(load(at, y), flip));
    }
    // Folds eight lanes to one: the two halves, then neighbouring pairs, then neighbouring words,
    // leaving the minimum in lane 0.
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
    low = _mm_min_epi16(low, _mm_shufflelo_epi16(low, _MM_SHUFFLE(2, 3, 0, 1)));
    // The mask drops the neighbouring lane that comes along in the 32-bit read; the xor undoes the
    // flip.
    const int32_t smallest = (_mm_cvtsi128_si32(low) & 0xFFFF) ^ 0x8000;
    MapMinimum found = {smallest, cx, cy};
    // No position beats the limit, so the centre is returned with the true minimum. A caller has
    // to compare the SAD with its limit before using the position, as preSearch does.
    if (smallest >= limit) return found;
    // Equality does not depend on sign, so the second pass compares the stored values without
    // flipping.
    const __m128i target = _mm_set1_epi16(int16_t(smallest));
    int32_t rank = INT32_MAX;
    for (int32_t x = 0; x < columns; x += 8) {
        const int32_t at = std::min(x, columns - 8);
        for (int32_t y = 0; y < rows; ++y) {
            // The mask has two bits for each 16-bit lane. The position is passed as an index into
            // a map packed to columns, not to stride.
            keepFirstInSpiral(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(load(at, y), target))),
                              y * columns + at, columns, cx, cy, found, rank);
        }
    }
    return found;
}

// Four outputs from sixteen samples of each of the four rows: the rows added
// as words, then neighbouring columns twice by multiply-add with ones.
SampleSums subsampleQuarterSse2(const uint8_t* luma, int32_t width, int32_t w4, int32_t h4,
                                uint8_t* out) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
    const __m128i rounding = _mm_set1_epi32(8);
    SampleSums sums = {0, 0};
    for (int32_t y = 0; y < h4; ++y) {
        // The offset is computed in ptrdiff_t so that a large picture does not overflow 32 bits.
        const uint8_t* rows = luma + std::ptrdiff_t{4} * y * width;
        uint8_t* o = out + y * w4;
        __m128i total = zero, squares = zero;  // a row's sums stay below 2^31
        int32_t x = 0;
        for (; x + 4 <= w4; x += 4) {
            __m128i lo = zero, hi = zero;
            for (int32_t k = 0; k < 4; ++k) {
                // x + 4 <= w4 keeps these 16 samples within the first 4 * w4 columns.
                const __m128i v = loadRow(rows + k * width + 4 * x);
                lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
                hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
            }
            // Four rows give words of at most 1020 and column pairs of at most 2040, so the signed
            // pack never saturates and keeps the columns in order.
            const __m128i pairs =
                _mm_packs_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
            // The mean of 16 samples, rounded to nearest: (sum + 8) >> 4, at most (4080 + 8) >> 4
            // = 255.
            const __m128i v =
                _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, ones), rounding), 4);
            total = _mm_add_epi32(total, v);
            squares = _mm_add_epi32(squares, _mm_madd_epi16(v, v));  // high words are 0
            const __m128i words = _mm_packs_epi32(v, v);
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(o + x, &bytes, 4);
        }
        sums.sum += horizontalSum32(total);
        sums.squares += horizontalSum32(squares);
        // The columns left when w4 is not a multiple of four: w4 = 10 leaves 8 and 9. They go
        // straight into sums, since total and squares were already added.
        for (; x < w4; ++x) {
            const int32_t v = quarterSample(rows, width, x);
            o[x] = static_cast<uint8_t>(v);
            sums.sum += v;
            sums.squares += v * v;
        }
    }
    return sums;
}

// Two rows a register: the byte sums by SAD against zero, the squares by
// multiply-add of the widened words.
SampleSums blockSums8Sse2(const uint8_t* block, int32_t rowStride) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero, squares = zero;
    for (int32_t y = 0; y < 8; y += 2, block += 2 * rowStride) {
        // The 8-byte loads stay inside the 8 columns of the block, where loadRow would read past
        // them.
        const __m128i v = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + rowStride)));
        sum = _mm_add_epi32(sum, _mm_sad_epu8(v, zero));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        squares =
            _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
    }
    return {horizontalSad(sum), horizontalSum32(squares)};
}

}  // namespace

const MotionKernelSet& sse2MotionKernels() {
    // The initialisers are positional, so their order must match the members of MotionKernelSet;
    // bidirectionalSse2<false> is the SAD and <true> the squared error. The set is built on the
    // first call, and the returned reference stays valid afterwards.
    static const MotionKernelSet set = {
        sadHalfPelSse2,          sseHalfPelSse2,      bidirectionalSse2<false>,
        bidirectionalSse2<true>, blockVarianceSse2,   sadSubsampledSse2,
        sadSubsampledMapSse2,    sadFullPelMapSse2,   sadHalfPelNeighboursSse2,
        firstMinimumSse2,        subsampleQuarterSse2, blockSums8Sse2};
    return set;
}

}  // namespace morvane
