// The chroma subsampling filters, packed: eight outputs at a time with
// multiply-add of word pairs, the samples of mirrored taps added first (the
// same sums as the plain form). The horizontal
// filter splits each row (edges repeated) into its even and odd samples, so
// every tap becomes a plain vector load.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "video/colour_convert_filters.h"
#include "video/colour_convert_subsample.h"

namespace morvane {

namespace {

// Filters an 8-bit plane down in width or height with short FIR filters given as sample offsets
// and weights. Both entry points get their filter from packed, which keeps the vector form of four
// filters, and work one output row at a time. horizontalRow and verticalRow gather one vector per
// term, add the mirrored samples when the filter is folded, and pass the set to fir8 for the
// weighted sum. Rows lie back to back, so a partial vector at a row end goes through a small
// buffer and leaves the next row untouched.
struct PackedFilter {
    int pairs;
    bool folded;
    int offset[kMaxFilterTaps];  // of each term (foldFilter)
    int mirror[kMaxFilterTaps];
    __m128i weight[kMaxFilterTaps / 2];
};

PackedFilter packFilter(const SubsampleFilter& f) {
    const FoldedFilter folded = foldFilter(f);
    PackedFilter p{};
    // The term count has to be even, since fir8 takes terms two at a time and an odd last one
    // would be left out.
    p.pairs = folded.terms / 2;
    p.folded = folded.folded;
    for (int t = 0; t < folded.terms; ++t) {
        p.offset[t] = folded.offset[t];
        p.mirror[t] = folded.mirror[t];
    }
    for (int k = 0; k < p.pairs; ++k) p.weight[k] = _mm_set1_epi32(termPairWeight(folded, k));
    return p;
}

// Finds the filter by address, not by content: f must be one of the four named constants, and a
// copy of one would select bottom. The tables are built once, on the first call.
const PackedFilter& packed(const SubsampleFilter& f) {
    static const PackedFilter between = packFilter(kFilterBetween),
                              coSited = packFilter(kFilterCoSited),
                              top = packFilter(kFilterTopField),
                              bottom = packFilter(kFilterBottomField);
    if (&f == &kFilterBetween) return between;
    if (&f == &kFilterCoSited) return coSited;
    return &f == &kFilterTopField ? top : bottom;
}

// Eight outputs (as words, 0..255 after the final pack) from the term inputs in[t].
inline __m128i fir8(const __m128i* in, const PackedFilter& f) {
    // 256 is half of the divisor 512, so the shift rounds to nearest: a sum of 1000 gives 1256 >>
    // 9 = 2. A negative sum stays negative here, -300 giving -44 >> 9 = -1, and the caller's
    // unsigned pack turns it into 0.
    __m128i lo = _mm_set1_epi32(256), hi = lo;
    for (int k = 0; k < f.pairs; ++k) {
        lo = _mm_add_epi32(
            lo, _mm_madd_epi16(_mm_unpacklo_epi16(in[2 * k], in[2 * k + 1]), f.weight[k]));
        hi = _mm_add_epi32(
            hi, _mm_madd_epi16(_mm_unpackhi_epi16(in[2 * k], in[2 * k + 1]), f.weight[k]));
    }
    return _mm_packs_epi32(_mm_srai_epi32(lo, 9), _mm_srai_epi32(hi, 9));
}

void horizontalRow(const uint8_t* src, int32_t width, uint8_t* dst, const PackedFilter& f,
                   std::vector<int16_t>& split) {
    constexpr int kMargin = 4;  // taps reach 3 samples of each parity either side
    // Rounding up to whole vectors lets the filter loop use full loads to the end: width 20 gives
    // 10 outputs, padded 16 and span 24.
    const int32_t outputs = width / 2, padded = (outputs + 7) / 8 * 8;
    const int32_t span = padded + 2 * kMargin;
    split.resize(2 * static_cast<size_t>(span));
    int16_t* even = split.data();
    int16_t* odd = even + span;
    // Sample pairs as little-endian words: the low byte is the even sample.
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    for (int32_t m = 0; m < span;) {
        const int32_t j = 2 * (m - kMargin);
        // The vector path needs 16 samples wholly inside the row; elsewhere the index is clamped,
        // which needs a width of at least 1. With width 16, entries 0..3 repeat sample 0, one
        // vector fills 4..11, and 12..15 repeat sample 15.
        if (j >= 0 && j + 16 <= width && m + 8 <= span) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(even + m), _mm_and_si128(v, lowBytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + m), _mm_srli_epi16(v, 8));
            m += 8;
            continue;
        }
        even[m] = src[std::clamp(j, 0, width - 1)];
        odd[m] = src[std::clamp(j + 1, 0, width - 1)];
        ++m;
    }
    auto place = [&](int off) {
        // Taking 1 off before the division matters for negative offsets, as C++ truncates toward
        // zero: off = -3 gives odd - 2, which is sample -3.
        return (off % 2 == 0 ? even + off / 2 : odd + (off - 1) / 2) + kMargin;
    };
    const int16_t *base[kMaxFilterTaps], *mirror[kMaxFilterTaps];
    for (int t = 0; t < 2 * f.pairs; ++t) {
        base[t] = place(f.offset[t]);
        mirror[t] = f.folded ? place(f.mirror[t]) : nullptr;
    }
    for (int32_t m = 0; m < padded; m += 8) {
        __m128i in[kMaxFilterTaps];
        for (int t = 0; t < 2 * f.pairs; ++t) {
            in[t] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[t] + m));
            if (mirror[t])
                in[t] = _mm_add_epi16(
                    in[t], _mm_loadu_si128(reinterpret_cast<const __m128i*>(mirror[t] + m)));
        }
        const __m128i bytes = _mm_packus_epi16(fir8(in, f), _mm_setzero_si128());
        // With 10 outputs the second step has only 2 left, so just those bytes are copied.
        if (m + 8 <= outputs) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + m), bytes);
        } else {
            alignas(16) uint8_t last[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(last), bytes);
            std::memcpy(dst + m, last, outputs - m);
        }
    }
}

// One output row from the rows base + offset, clamped to lo..hi; 16 columns a step.
void verticalRow(const uint8_t* src, int32_t width, int32_t base, int32_t lo, int32_t hi,
                 const PackedFilter& f, uint8_t* dst) {
    auto rowAt = [&](int off) {
        return src + static_cast<std::ptrdiff_t>(std::clamp(base + off, lo, hi)) * width;
    };
    const uint8_t *row[kMaxFilterTaps], *mirror[kMaxFilterTaps];
    for (int t = 0; t < 2 * f.pairs; ++t) {
        row[t] = rowAt(f.offset[t]);
        mirror[t] = f.folded ? rowAt(f.mirror[t]) : nullptr;
    }
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i inLo[kMaxFilterTaps], inHi[kMaxFilterTaps];
        for (int t = 0; t < 2 * f.pairs; ++t) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[t] + x));
            // Widened to words so that a mirrored pair can reach 510 without wrapping.
            inLo[t] = _mm_unpacklo_epi8(v, zero);
            inHi[t] = _mm_unpackhi_epi8(v, zero);
            if (!mirror[t]) continue;
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mirror[t] + x));
            inLo[t] = _mm_add_epi16(inLo[t], _mm_unpacklo_epi8(w, zero));
            inHi[t] = _mm_add_epi16(inHi[t], _mm_unpackhi_epi8(w, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                         _mm_packus_epi16(fir8(inLo, f), fir8(inHi, f)));
    }
    // Up to 15 columns remain: width 31 leaves one step of 8 and one of 7. The zero padding
    // produces extra outputs, which the final copy drops.
    for (; x < width; x += 8) {
        // The last columns through zero-extended copies, so no read passes the row end.
        const int32_t n = std::min(8, width - x);
        auto tail = [&](const uint8_t* r) {
            alignas(16) uint8_t part[16] = {};
            std::memcpy(part, r + x, n);
            return _mm_unpacklo_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(part)), zero);
        };
        __m128i in[kMaxFilterTaps];
        for (int t = 0; t < 2 * f.pairs; ++t)
            in[t] = mirror[t] ? _mm_add_epi16(tail(row[t]), tail(mirror[t])) : tail(row[t]);
        alignas(16) uint8_t out[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(fir8(in, f), zero));
        std::memcpy(dst + x, out, n);
    }
}

}  // namespace

void subsampleHorizontalSse2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                             bool coSited) {
    // One scratch buffer per thread, so concurrent calls do not share it; later rows and calls
    // reuse its storage.
    thread_local std::vector<int16_t> split;
    const PackedFilter& f = packed(coSited ? kFilterCoSited : kFilterBetween);
    for (int32_t y = 0; y < height; ++y)
        horizontalRow(src + static_cast<std::ptrdiff_t>(y) * width, width,
                      dst + static_cast<std::ptrdiff_t>(y) * (width / 2), f, split);
}

void subsampleVerticalSse2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                           bool fieldBased) {
    // f must stay a reference on its way to packed, which compares addresses.
    forEachVerticalOutput(
        height, fieldBased,
        [&](int32_t base, int32_t lo, int32_t hi, const SubsampleFilter& f, int32_t out) {
            verticalRow(src, width, base, lo, hi, packed(f),
                        dst + static_cast<std::ptrdiff_t>(out) * width);
        });
}

}  // namespace morvane
