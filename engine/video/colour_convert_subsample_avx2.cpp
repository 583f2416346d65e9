// The chroma subsampling filters with AVX2: sixteen outputs a step, the same
// word-pair multiply-adds as the SSE2 form and so the plain form's bytes.
// Each filter is a template argument, so that its taps unroll into registers.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "video/colour_convert_filters.h"
#include "video/colour_convert_subsample.h"

namespace morvane {

namespace {

// Sixteen outputs as words from the term inputs in[t] of filter F; the
// unpacks and the pack both work within lanes, so the outputs keep the
// inputs' order.
template <const SubsampleFilter& F>
inline __m256i fir16(const __m256i* in) {
    constexpr FoldedFilter f = foldFilter(F);
    __m256i lo = _mm256_set1_epi32(256), hi = lo;
#pragma GCC unroll 6
    for (int k = 0; k < f.terms / 2; ++k) {
        const __m256i weight = _mm256_set1_epi32(termPairWeight(f, k));
        lo = _mm256_add_epi32(
            lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(in[2 * k], in[2 * k + 1]), weight));
        hi = _mm256_add_epi32(
            hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(in[2 * k], in[2 * k + 1]), weight));
    }
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 9), _mm256_srai_epi32(hi, 9));
}

// The term inputs of filter F: load(place) of each term's tap, plus that of
// its mirror when the filter is folded.
template <const SubsampleFilter& F, typename Place, typename Load>
inline void termInputs(__m256i* in, Place place, Load load) {
    constexpr FoldedFilter f = foldFilter(F);
#pragma GCC unroll 12
    for (int t = 0; t < f.terms; ++t) {
        in[t] = load(place(f.offset[t]));
        if constexpr (f.folded) in[t] = _mm256_add_epi16(in[t], load(place(f.mirror[t])));
    }
}

// Sixteen words to bytes 0..255, in order, in the low half.
inline __m128i toBytes(__m256i words) {
    const __m256i packed = _mm256_packus_epi16(words, _mm256_setzero_si256());
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

template <const SubsampleFilter& F>
void horizontalRow(const uint8_t* src, int32_t width, uint8_t* dst, std::vector<int16_t>& split) {
    constexpr int kMargin = 4;  // taps reach 3 samples of each parity either side
    const int32_t outputs = width / 2, padded = (outputs + 15) / 16 * 16;
    const int32_t span = padded + 2 * kMargin;
    split.resize(2 * static_cast<size_t>(span));
    int16_t* even = split.data();
    int16_t* odd = even + span;
    // Even and odd samples as words, the edge samples repeated into the
    // margins. Sample pairs read as little-endian words: the low byte is even.
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    for (int32_t m = 0; m < span;) {
        const int32_t j = 2 * (m - kMargin);
        if (j >= 0 && j + 32 <= width && m + 16 <= span) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(even + m),
                                _mm256_and_si256(v, lowBytes));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd + m), _mm256_srli_epi16(v, 8));
            m += 16;
            continue;
        }
        even[m] = src[std::clamp(j, 0, width - 1)];
        odd[m] = src[std::clamp(j + 1, 0, width - 1)];
        ++m;
    }
    auto place = [&](int off) {
        return (off % 2 == 0 ? even + off / 2 : odd + (off - 1) / 2) + kMargin;
    };
    for (int32_t m = 0; m < padded; m += 16) {
        __m256i in[kMaxFilterTaps];
        termInputs<F>(in, place, [&](const int16_t* p) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + m));
        });
        const __m128i bytes = toBytes(fir16<F>(in));
        if (m + 16 <= outputs) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + m), bytes);
        } else {
            alignas(16) uint8_t last[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), bytes);
            std::memcpy(dst + m, last, outputs - m);
        }
    }
}

// One output row from the rows base + offset, clamped to lo..hi; 16 columns a step.
template <const SubsampleFilter& F>
void verticalRow(const uint8_t* src, int32_t width, int32_t base, int32_t lo, int32_t hi,
                 uint8_t* dst) {
    auto rowAt = [&](int off) {
        return src + static_cast<std::ptrdiff_t>(std::clamp(base + off, lo, hi)) * width;
    };
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i in[kMaxFilterTaps];
        termInputs<F>(in, rowAt, [&](const uint8_t* r) {
            return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x)));
        });
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), toBytes(fir16<F>(in)));
    }
    if (x == width) return;
    // The last columns through zero-extended copies, so no read passes the row end.
    const int32_t n = width - x;
    __m256i in[kMaxFilterTaps];
    termInputs<F>(in, rowAt, [&](const uint8_t* r) {
        alignas(16) uint8_t part[16] = {};
        std::memcpy(part, r + x, n);
        return _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(part)));
    });
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), toBytes(fir16<F>(in)));
    std::memcpy(dst + x, last, n);
}

template <const SubsampleFilter& F>
void horizontalRows(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst) {
    thread_local std::vector<int16_t> split;
    for (int32_t y = 0; y < height; ++y)
        horizontalRow<F>(src + static_cast<std::ptrdiff_t>(y) * width, width,
                         dst + static_cast<std::ptrdiff_t>(y) * (width / 2), split);
}

}  // namespace

void subsampleHorizontalAvx2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                             bool coSited) {
    if (coSited)
        horizontalRows<kFilterCoSited>(src, width, height, dst);
    else
        horizontalRows<kFilterBetween>(src, width, height, dst);
}

void subsampleVerticalAvx2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                           bool fieldBased) {
    forEachVerticalOutput(
        height, fieldBased,
        [&](int32_t base, int32_t lo, int32_t hi, const SubsampleFilter& f, int32_t out) {
            uint8_t* row = dst + static_cast<std::ptrdiff_t>(out) * width;
            if (&f == &kFilterBetween)
                verticalRow<kFilterBetween>(src, width, base, lo, hi, row);
            else if (&f == &kFilterTopField)
                verticalRow<kFilterTopField>(src, width, base, lo, hi, row);
            else
                verticalRow<kFilterBottomField>(src, width, base, lo, hi, row);
        });
}

}  // namespace morvane
