// AVX2 forms of the row-based motion kernels: two 16-sample rows per
// register. The 4x4 and variance kernels keep their SSE2 forms.
#include <immintrin.h>

#include <array>
#include <cstring>
#include <utility>

#include "video/motion_kernels.h"
#include "video/motion_rows_sse2.h"

namespace morvane {
namespace {

using motion_rows::flagIndex;
using motion_rows::loadRow;

inline __m256i loadTwoRows(const uint8_t* p, int32_t stride) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Rows y and y+1 of the half-pel prediction; same rounding as the SSE2 rows.
template <int HX, int HY>
inline __m256i predictedRows(const uint8_t* r, int32_t stride) {
    const __m256i a = loadTwoRows(r, stride);
    if constexpr (!HX && !HY) {
        return a;
    } else if constexpr (!HY) {
        return _mm256_avg_epu8(a, loadTwoRows(r + 1, stride));
    } else if constexpr (!HX) {
        return _mm256_avg_epu8(a, loadTwoRows(r + stride, stride));
    } else {
        const __m256i b = loadTwoRows(r + 1, stride), c = loadTwoRows(r + stride, stride);
        const __m256i d = loadTwoRows(r + stride + 1, stride);
        const __m256i x = _mm256_avg_epu8(a, b), y = _mm256_avg_epu8(c, d);
        const __m256i oddPair = _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
        const __m256i fix = _mm256_and_si256(_mm256_and_si256(oddPair, _mm256_xor_si256(x, y)),
                                             _mm256_set1_epi8(1));
        return _mm256_sub_epi8(_mm256_avg_epu8(x, y), fix);
    }
}

inline __m256i squaredDifferences(__m256i p, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo =
        _mm256_sub_epi16(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(b, zero));
    const __m256i hi =
        _mm256_sub_epi16(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(b, zero));
    return _mm256_add_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi));
}

inline __m128i fold(__m256i v) {
    return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
inline int32_t sadTotal(__m256i v) { return motion_rows::horizontalSad(fold(v)); }
inline int32_t sumTotal(__m256i v) { return motion_rows::horizontalSum32(fold(v)); }

template <int HX, int HY>
int32_t sadRows(const uint8_t* reference, const uint8_t* block, int32_t stride, int32_t rows,
                int32_t limit) {
    __m256i sum = _mm256_setzero_si256();
    for (int32_t y = 0; y < rows; y += 4) {
        for (int32_t k = y; k < y + 4 && k < rows; k += 2) {
            const int32_t row = k * stride;
            sum = _mm256_add_epi32(sum,
                                   _mm256_sad_epu8(predictedRows<HX, HY>(reference + row, stride),
                                                   loadTwoRows(block + row, stride)));
        }
        if (HX == 0 && HY == 0 && sadTotal(sum) >= limit) break;
    }
    return sadTotal(sum);
}

template <int HX, int HY>
int32_t sseRows(const uint8_t* reference, const uint8_t* block, int32_t stride, int32_t rows) {
    __m256i sum = _mm256_setzero_si256();
    for (int32_t y = 0; y < rows; y += 2) {
        const int32_t row = y * stride;
        sum =
            _mm256_add_epi32(sum, squaredDifferences(predictedRows<HX, HY>(reference + row, stride),
                                                     loadTwoRows(block + row, stride)));
    }
    return sumTotal(sum);
}

template <int F, int B, bool SQUARED>
int32_t bidirectionalRows(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                          int32_t stride, int32_t rows) {
    __m256i sum = _mm256_setzero_si256();
    for (int32_t y = 0; y < rows; y += 2) {
        const int32_t row = y * stride;
        const __m256i p = _mm256_avg_epu8(predictedRows<(F & 1), (F >> 1)>(forward + row, stride),
                                          predictedRows<(B & 1), (B >> 1)>(backward + row, stride));
        const __m256i b = loadTwoRows(block + row, stride);
        sum = _mm256_add_epi32(sum, SQUARED ? squaredDifferences(p, b) : _mm256_sad_epu8(p, b));
    }
    return SQUARED ? sumTotal(sum) : sadTotal(sum);
}

int32_t sadHalfPelAvx2(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                       int32_t halfX, int32_t halfY, int32_t rows, int32_t limit) {
    using Fn = int32_t (*)(const uint8_t*, const uint8_t*, int32_t, int32_t, int32_t);
    static constexpr Fn table[4] = {sadRows<0, 0>, sadRows<1, 0>, sadRows<0, 1>, sadRows<1, 1>};
    return table[flagIndex(halfX, halfY)](reference, block, rowStride, rows, limit);
}

int32_t sseHalfPelAvx2(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                       int32_t halfX, int32_t halfY, int32_t rows) {
    using Fn = int32_t (*)(const uint8_t*, const uint8_t*, int32_t, int32_t);
    static constexpr Fn table[4] = {sseRows<0, 0>, sseRows<1, 0>, sseRows<0, 1>, sseRows<1, 1>};
    return table[flagIndex(halfX, halfY)](reference, block, rowStride, rows);
}

using RowsFn = int32_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t);

template <bool SQUARED, int... B>
constexpr auto forwardRow(std::integer_sequence<int, B...>) {
    return std::array<std::array<RowsFn, 4>, 4>{
        {{bidirectionalRows<B, 0, SQUARED>, bidirectionalRows<B, 1, SQUARED>,
          bidirectionalRows<B, 2, SQUARED>, bidirectionalRows<B, 3, SQUARED>}...}};
}

template <bool SQUARED>
int32_t bidirectionalAvx2(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                          int32_t rowStride, int32_t fhx, int32_t fhy, int32_t bhx, int32_t bhy,
                          int32_t rows) {
    static constexpr auto table = forwardRow<SQUARED>(std::make_integer_sequence<int, 4>{});
    return table[flagIndex(fhx, fhy)][flagIndex(bhx, bhy)](forward, backward, block, rowStride,
                                                           rows);
}

// Stores the first `count` (up to 16) of sixteen SADs.
inline void storeSads(uint16_t* out, __m256i sads, int32_t count) {
    if (count >= 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), sads);
        return;
    }
    alignas(32) uint16_t tail[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail), sads);
    std::memcpy(out, tail, size_t(count) * sizeof(uint16_t));
}

// mpsadbw gives eight 4-byte SADs per lane; four block rows are summed. Up to
// 32 positions per step from two plain loads, 8 samples apart (positions 0-7
// and 16-23, then 8-15 and 24-31); a last step of at most 16 positions
// takes one load with its upper lane 8 samples further.
void sadSubsampledMapAvx2(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                          int32_t columns, int32_t rows, uint16_t* out, int32_t outStride) {
    __m256i blockRow[4];
    for (int r = 0; r < 4; ++r) {
        int32_t v;
        std::memcpy(&v, block + r * rowStride, 4);
        blockRow[r] = _mm256_set1_epi32(v);
    }
    auto load = [](const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    };
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns;) {
            const uint8_t* p = reference + y * rowStride + x;
            uint16_t* o = out + y * outStride + x;
            if (columns - x > 16) {
                __m256i first = _mm256_setzero_si256(), second = first;
                for (int r = 0; r < 4; ++r) {
                    const uint8_t* row = p + r * rowStride;
                    first = _mm256_add_epi16(first, _mm256_mpsadbw_epu8(load(row), blockRow[r], 0));
                    second = _mm256_add_epi16(second,
                                              _mm256_mpsadbw_epu8(load(row + 8), blockRow[r], 0));
                }
                storeSads(o, _mm256_permute2x128_si256(first, second, 0x20), 16);
                storeSads(o + 16, _mm256_permute2x128_si256(first, second, 0x31), columns - x - 16);
                x += 32;
                continue;
            }
            __m256i sum = _mm256_setzero_si256();
            for (int r = 0; r < 4; ++r) {
                const __m256i samples = loadTwoRows(p + r * rowStride, 8);
                sum = _mm256_add_epi16(sum, _mm256_mpsadbw_epu8(samples, blockRow[r], 0));
            }
            storeSads(o, sum, columns - x);
            x += 16;
        }
    }
}

// Eight positions of one block row: mpsadbw gives eight 4-sample SADs per
// lane. The lanes take the four 4-sample groups of the row in turn (low lane
// groups 0 and 2 at offset 0, high lane groups 1 and 3 at offset 4), so the
// sum of both lanes is the 16-sample SAD. The second reference load starts
// one sample early and is shifted back, reading no further than the block at
// the eighth position needs.
inline __m256i eightPositionsRow(const uint8_t* reference, const uint8_t* block) {
    const __m256i b = _mm256_broadcastsi128_si256(loadRow(block));
    const __m256i first = _mm256_broadcastsi128_si256(loadRow(reference));
    const __m256i second =
        _mm256_srli_si256(_mm256_broadcastsi128_si256(loadRow(reference + 7)), 1);
    return _mm256_add_epi16(_mm256_mpsadbw_epu8(first, b, 0x28),
                            _mm256_mpsadbw_epu8(second, b, 0x3A));
}

// One position alone, for the columns left over after the groups of eight.
inline int32_t onePosition(const uint8_t* reference, const uint8_t* block, int32_t stride,
                           int32_t blockRows) {
    __m128i sum = _mm_setzero_si128();
    for (int32_t r = 0; r < blockRows; ++r)
        sum = _mm_add_epi32(
            sum, _mm_sad_epu8(loadRow(reference + r * stride), loadRow(block + r * stride)));
    return motion_rows::horizontalSad(sum);
}

inline int32_t laneSad(__m256i sum, int lane) {
    const __m128i half = lane ? _mm256_extracti128_si256(sum, 1) : _mm256_castsi256_si128(sum);
    return motion_rows::horizontalSad(half);
}

// A 16 x 16 SAD is at most 65280, so the 16-bit sums never wrap.
void sadFullPelMapAvx2(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                       int32_t blockRows, int32_t columns, int32_t rows, uint16_t* out,
                       int32_t outStride) {
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* line = reference + y * rowStride;
        uint16_t* o = out + y * outStride;
        for (int32_t x = 0; x + 8 <= columns; x += 8) {
            __m256i sum = _mm256_setzero_si256();
            for (int32_t r = 0; r < blockRows; ++r)
                sum = _mm256_add_epi16(
                    sum, eightPositionsRow(line + r * rowStride + x, block + r * rowStride));
            const __m128i total =
                _mm_add_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), total);
        }
    }
    // The columns left over after the groups of eight, two map rows at a
    // time: the low lane measures row y, the high lane row y + 1.
    for (int32_t x = columns / 8 * 8; x < columns; ++x) {
        int32_t y = 0;
        for (; y + 2 <= rows; y += 2) {
            __m256i sum = _mm256_setzero_si256();
            for (int32_t r = 0; r < blockRows; ++r) {
                const __m256i b = _mm256_broadcastsi128_si256(loadRow(block + r * rowStride));
                sum = _mm256_add_epi32(
                    sum, _mm256_sad_epu8(
                             loadTwoRows(reference + (y + r) * rowStride + x, rowStride), b));
            }
            out[y * outStride + x] = static_cast<uint16_t>(laneSad(sum, 0));
            out[(y + 1) * outStride + x] = static_cast<uint16_t>(laneSad(sum, 1));
        }
        if (y < rows)
            out[y * outStride + x] = static_cast<uint16_t>(
                onePosition(reference + y * rowStride + x, block, rowStride, blockRows));
    }
}

// One reference row for the half-pel neighbours: the left half (samples
// x-1, x) in the low lane and the right half (x, x+1) in the high lane, the
// odd bits of those sample pairs, and the full-pel samples.
struct HalfPelLanes {
    __m256i halves, odd;
    __m128i full;
};

inline HalfPelLanes halfPelLanes(const uint8_t* p) {
    const __m256i outer =
        _mm256_inserti128_si256(_mm256_castsi128_si256(loadRow(p - 1)), loadRow(p + 1), 1);
    const __m256i centre = _mm256_broadcastsi128_si256(loadRow(p));
    return {_mm256_avg_epu8(outer, centre), _mm256_xor_si256(outer, centre),
            _mm256_castsi256_si128(centre)};
}

// The four-sample means between two rows from their halves (see predictedRows).
inline __m256i meanBetween(const HalfPelLanes& above, const HalfPelLanes& below) {
    const __m256i x = above.halves, y = below.halves;
    const __m256i fix = _mm256_and_si256(
        _mm256_and_si256(_mm256_or_si256(above.odd, below.odd), _mm256_xor_si256(x, y)),
        _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(x, y), fix);
}

// The left and right neighbours share registers, one per lane; each
// reconstruction row is loaded and halved once.
void sadHalfPelNeighboursAvx2(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                              int32_t rows, int32_t* out) {
    __m256i corners = _mm256_setzero_si256(), sides = corners, lowerCorners = corners;
    __m256i middles = corners;  // above (low lane) and below (high lane)
    __m128i centre = _mm_setzero_si128();
    HalfPelLanes row = halfPelLanes(reference);
    const HalfPelLanes top = halfPelLanes(reference - rowStride);
    __m256i aboveCorners = meanBetween(top, row);
    __m128i aboveMiddle = _mm_avg_epu8(top.full, row.full);
    for (int32_t y = 0; y < rows; ++y) {
        const HalfPelLanes next = halfPelLanes(reference + (y + 1) * rowStride);
        const __m256i belowCorners = meanBetween(row, next);
        const __m128i belowMiddle = _mm_avg_epu8(row.full, next.full);
        const __m128i b = loadRow(block + y * rowStride);
        const __m256i b2 = _mm256_broadcastsi128_si256(b);
        corners = _mm256_add_epi64(corners, _mm256_sad_epu8(aboveCorners, b2));
        sides = _mm256_add_epi64(sides, _mm256_sad_epu8(row.halves, b2));
        lowerCorners = _mm256_add_epi64(lowerCorners, _mm256_sad_epu8(belowCorners, b2));
        const __m256i bothMiddles =
            _mm256_inserti128_si256(_mm256_castsi128_si256(aboveMiddle), belowMiddle, 1);
        middles = _mm256_add_epi64(middles, _mm256_sad_epu8(bothMiddles, b2));
        centre = _mm_add_epi64(centre, _mm_sad_epu8(row.full, b));
        aboveCorners = belowCorners;
        aboveMiddle = belowMiddle;
        row = next;
    }
    const int32_t sads[9] = {laneSad(corners, 0),
                             laneSad(middles, 0),
                             laneSad(corners, 1),
                             laneSad(sides, 0),
                             motion_rows::horizontalSad(centre),
                             laneSad(sides, 1),
                             laneSad(lowerCorners, 0),
                             laneSad(middles, 1),
                             laneSad(lowerCorners, 1)};
    std::memcpy(out, sads, sizeof(sads));
}

// The SSE2 form's two passes with sixteen lanes.
MapMinimum firstMinimumAvx2(const uint16_t* sads, int32_t stride, int32_t columns, int32_t rows,
                            int32_t cx, int32_t cy, int32_t limit) {
    // Rows that follow each other in memory are read as one run.
    const bool joined = stride == columns;
    const int32_t length = joined ? columns * rows : columns, runs = joined ? 1 : rows;
    if (length < 16 || rows <= 0)
        return sse2MotionKernels().firstMinimum(sads, stride, columns, rows, cx, cy, limit);
    // visit(sixteen SADs, raster index of the first); a run's last sixteen
    // are read from its end, overlapping the ones before.
    auto each = [&](auto visit) {
        for (int32_t run = 0; run < runs; ++run) {
            for (int32_t x = 0; x < length; x += 16) {
                const int32_t at = std::min(x, length - 16);
                visit(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sads + run * stride + at)),
                    run * columns + at);
            }
        }
    };
    __m256i low = _mm256_set1_epi16(-1);
    each([&](__m256i v, int32_t) { low = _mm256_min_epu16(low, v); });
    __m128i half = _mm_min_epu16(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    const int32_t smallest = _mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xFFFF;
    MapMinimum found = {smallest, cx, cy};
    if (smallest >= limit) return found;
    const __m256i target = _mm256_set1_epi16(int16_t(smallest));
    int32_t rank = INT32_MAX;
    each([&](__m256i v, int32_t index) {
        keepFirstInSpiral(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, target))), index,
                          columns, cx, cy, found, rank);
    });
    return found;
}

}  // namespace

const MotionKernelSet& avx2MotionKernels() {
    static const MotionKernelSet set = {sadHalfPelAvx2,
                                        sseHalfPelAvx2,
                                        bidirectionalAvx2<false>,
                                        bidirectionalAvx2<true>,
                                        sse2MotionKernels().blockVariance,
                                        sse2MotionKernels().sadSubsampled,
                                        sadSubsampledMapAvx2,
                                        sadFullPelMapAvx2,
                                        sadHalfPelNeighboursAvx2,
                                        firstMinimumAvx2,
                                        sse2MotionKernels().subsampleQuarter,
                                        sse2MotionKernels().blockSums8};
    return set;
}

}  // namespace morvane
