// The chroma subsampling filters with AVX2: sixteen outputs a step, the same
// word-pair multiply-adds as the SSE2 form and so the plain form's bytes.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "video/colour_convert_filters.h"
#include "video/colour_convert_subsample.h"

namespace morvane {

namespace {

struct WideFilter {
    int pairs;
    int offset[kMaxFilterTaps];  // taps padded to an even count with a zero weight
    __m256i weight[kMaxFilterTaps / 2];
};

WideFilter widen(const SubsampleFilter& f) {
    WideFilter w{};
    w.pairs = (f.taps + 1) / 2;
    int weights[kMaxFilterTaps] = {};
    for (int t = 0; t < f.taps; ++t) {
        w.offset[t] = f.offset[t];
        weights[t] = f.weight[t];
    }
    if (f.taps % 2) w.offset[f.taps] = f.offset[0];
    for (int k = 0; k < w.pairs; ++k) {
        const uint32_t pair = (static_cast<uint32_t>(weights[2 * k + 1]) << 16) |
                              (static_cast<uint32_t>(weights[2 * k]) & 0xFFFFu);
        w.weight[k] = _mm256_set1_epi32(static_cast<int32_t>(pair));
    }
    return w;
}

const WideFilter& wide(const SubsampleFilter& f) {
    static const WideFilter between = widen(kFilterBetween), coSited = widen(kFilterCoSited),
                            top = widen(kFilterTopField), bottom = widen(kFilterBottomField);
    if (&f == &kFilterBetween) return between;
    if (&f == &kFilterCoSited) return coSited;
    return &f == &kFilterTopField ? top : bottom;
}

// Sixteen outputs as words from the tap inputs in[t]; the unpacks and the
// pack both work within lanes, so the outputs keep the inputs' order.
inline __m256i fir16(const __m256i* in, const WideFilter& f) {
    __m256i lo = _mm256_set1_epi32(256), hi = lo;
    for (int k = 0; k < f.pairs; ++k) {
        lo = _mm256_add_epi32(
            lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(in[2 * k], in[2 * k + 1]), f.weight[k]));
        hi = _mm256_add_epi32(
            hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(in[2 * k], in[2 * k + 1]), f.weight[k]));
    }
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 9), _mm256_srai_epi32(hi, 9));
}

// Sixteen words to bytes 0..255, in order, in the low half.
inline __m128i toBytes(__m256i words) {
    const __m256i packed = _mm256_packus_epi16(words, _mm256_setzero_si256());
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

void horizontalRow(const uint8_t* src, int32_t width, uint8_t* dst, const WideFilter& f,
                   std::vector<int16_t>& split) {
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
    const int16_t* base[kMaxFilterTaps];
    for (int t = 0; t < 2 * f.pairs; ++t) {
        const int off = f.offset[t];
        base[t] = (off % 2 == 0 ? even + off / 2 : odd + (off - 1) / 2) + kMargin;
    }
    for (int32_t m = 0; m < padded; m += 16) {
        __m256i in[kMaxFilterTaps];
        for (int t = 0; t < 2 * f.pairs; ++t)
            in[t] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base[t] + m));
        const __m128i bytes = toBytes(fir16(in, f));
        if (m + 16 <= outputs) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + m), bytes);
        } else {
            alignas(16) uint8_t last[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), bytes);
            std::memcpy(dst + m, last, outputs - m);
        }
    }
}

// One output row from the rows base + offset, clamped to lo..hi; 32 columns a step.
void verticalRow(const uint8_t* src, int32_t width, int32_t base, int32_t lo, int32_t hi,
                 const WideFilter& f, uint8_t* dst) {
    const uint8_t* row[kMaxFilterTaps];
    for (int t = 0; t < 2 * f.pairs; ++t)
        row[t] = src + static_cast<std::ptrdiff_t>(std::clamp(base + f.offset[t], lo, hi)) * width;
    for (int32_t x = 0; x < width; x += 16) {
        // Sixteen columns as words; the last ones through a zero-extended copy.
        const int32_t n = std::min(16, width - x);
        __m256i in[kMaxFilterTaps];
        for (int t = 0; t < 2 * f.pairs; ++t) {
            __m128i bytes;
            if (n == 16) {
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[t] + x));
            } else {
                alignas(16) uint8_t part[16] = {};
                std::memcpy(part, row[t] + x, n);
                bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(part));
            }
            in[t] = _mm256_cvtepu8_epi16(bytes);
        }
        const __m128i out = toBytes(fir16(in, f));
        if (n == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
        } else {
            alignas(16) uint8_t last[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), out);
            std::memcpy(dst + x, last, n);
        }
    }
}

}  // namespace

void subsampleHorizontalAvx2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                             bool coSited) {
    thread_local std::vector<int16_t> split;
    const WideFilter& f = wide(coSited ? kFilterCoSited : kFilterBetween);
    for (int32_t y = 0; y < height; ++y)
        horizontalRow(src + static_cast<std::ptrdiff_t>(y) * width, width,
                      dst + static_cast<std::ptrdiff_t>(y) * (width / 2), f, split);
}

void subsampleVerticalAvx2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                           bool fieldBased) {
    forEachVerticalOutput(
        height, fieldBased,
        [&](int32_t base, int32_t lo, int32_t hi, const SubsampleFilter& f, int32_t out) {
            verticalRow(src, width, base, lo, hi, wide(f),
                        dst + static_cast<std::ptrdiff_t>(out) * width);
        });
}

}  // namespace morvane
