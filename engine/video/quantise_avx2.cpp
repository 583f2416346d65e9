// The fast quantisers with AVX2, the same values as their plain forms: the
// non-intra one sixteen coefficients per step, the intra one sixteen in 16-bit
// lanes where every magnitude allows it, else eight in 32-bit lanes.
#include <immintrin.h>

#include <cstring>

#include "video/quantise.h"

namespace morvane {
namespace {

// high16(a * b) + ((low16(a * b) / 2 + a / 2) / 32768) in unsigned 16-bit lanes.
inline __m256i scaledProduct(__m256i a, __m256i b) {
    const __m256i high = _mm256_mulhi_epu16(a, b);
    const __m256i low = _mm256_mullo_epi16(a, b);
    const __m256i carry =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(low, 1), _mm256_srli_epi16(a, 1)), 15);
    return _mm256_add_epi16(high, carry);
}

inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

}  // namespace

bool quantiseNonIntraFastAvx2(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                              int32_t mquant, bool mpeg1) {
    if (mquant <= 1) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    const __m256i q = _mm256_set1_epi16(static_cast<int16_t>(65536 / mquant));
    const __m256i limit = _mm256_set1_epi16(1023);
    const __m256i maximum = _mm256_set1_epi16(mpeg1 ? 255 : 2047);
    const __m256i zero = _mm256_setzero_si256();
    __m256i result[4];
    __m256i outOfRange = zero, any = zero;
    for (int i = 0; i < 4; ++i) {
        const __m256i x = load(block + 16 * i);
        const __m256i w = load(matrix + 16 * i);
        const __m256i r = load(reciprocal + 16 * i);
        const __m256i sign = _mm256_srai_epi16(x, 15);
        const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(x, sign), sign);
        const __m256i t =
            _mm256_add_epi16(_mm256_slli_epi16(magnitude, 5), _mm256_srli_epi16(w, 1));
        const __m256i y = _mm256_srli_epi16(scaledProduct(scaledProduct(t, r), q), 1);
        // |x| above 1023 (or -32768), a weight without reciprocal, or y above the maximum.
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpgt_epi16(magnitude, limit));
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpgt_epi16(zero, magnitude));
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpeq_epi16(r, zero));
        outOfRange = _mm256_or_si256(outOfRange, _mm256_cmpgt_epi16(y, maximum));
        any = _mm256_or_si256(any, y);
        result[i] = _mm256_sub_epi16(_mm256_xor_si256(y, sign), sign);
    }
    if (_mm256_movemask_epi8(outOfRange)) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16 * i), result[i]);
    return !_mm256_testz_si256(any, any);
}

}  // namespace morvane

namespace morvane {
namespace {

// (n * magic) >> 29 in each unsigned 32-bit lane; the products stay below 2^50.
inline __m256i divideLanes(__m256i n, __m256i magic) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, magic), 29);
    const __m256i odd = _mm256_srli_epi64(
        _mm256_mul_epu32(_mm256_srli_epi64(n, 32), _mm256_srli_epi64(magic, 32)), 29);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// Eight AC coefficients in 32-bit lanes; `clipped` gathers the lanes above 255.
inline __m256i quantiseEight(__m256i x, __m256i weight, __m256i magic, __m256i rounding,
                             __m256i scaleMagic, __m256i maximum, __m256i& clipped) {
    const __m256i t =
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_abs_epi32(x), 5), _mm256_srli_epi32(weight, 1));
    const __m256i y = divideLanes(_mm256_add_epi32(divideLanes(t, magic), rounding), scaleMagic);
    clipped = _mm256_or_si256(clipped, _mm256_cmpgt_epi32(y, _mm256_set1_epi32(255)));
    return _mm256_sign_epi32(_mm256_min_epi32(y, maximum), x);
}

// Any coefficient: the divisions in 32-bit lanes, eight coefficients a step.
bool quantiseIntraWide(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                       const uint32_t* weightMagic, int32_t mquant, bool mpeg1) {
    const int16_t dc = quantisedIntraDc(block[0], dcPrecision);
    const __m256i rounding = _mm256_set1_epi32((3 * mquant + 2) / 4);
    const __m256i scaleMagic =
        _mm256_set1_epi32(static_cast<int32_t>(divisionMagic(static_cast<uint32_t>(2 * mquant))));
    const __m256i maximum = _mm256_set1_epi32(mpeg1 ? 255 : 2047);
    __m256i clipped = _mm256_setzero_si256();
    for (int i = 0; i < 64; i += 16) {
        __m256i y[2];
        for (int h = 0; h < 2; ++h) {
            const int at = i + 8 * h;
            const __m256i x = _mm256_cvtepi16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at)));
            const __m256i w = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrix + at)));
            y[h] =
                quantiseEight(x, w, load(weightMagic + at), rounding, scaleMagic, maximum, clipped);
            // The DC lane is quantised apart and never reports clipping.
            if (at == 0) clipped = _mm256_blend_epi32(clipped, _mm256_setzero_si256(), 1);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + i),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(y[0], y[1]), 0xD8));
    }
    block[0] = dc;
    return !_mm256_testz_si256(clipped, clipped);
}

// floor(n / d) for every 16-bit n and a divisor d from 2 to 65535, with
// l = ceil(log2 d): t = high16(n * multiplier), then (t + (n - t) / 2) >> (l - 1)
// (the round-up method of division by invariant integers). The shift is a
// high multiply by 2^(17 - l), or keeps the sum as it is when l is 1.
struct NarrowDivisor {
    uint16_t multiplier, shiftFactor, keep;
};

NarrowDivisor narrowDivisor(uint32_t d) {
    const int l = 32 - __builtin_clz(d - 1);
    const uint32_t multiplier = ((1u << 16) * ((1u << l) - d)) / d + 1;
    return {static_cast<uint16_t>(multiplier), static_cast<uint16_t>(l > 1 ? 1u << (17 - l) : 0),
            static_cast<uint16_t>(l > 1 ? 0 : 0xFFFF)};
}

inline __m256i narrowDivide(__m256i n, __m256i multiplier, __m256i shiftFactor, __m256i keep) {
    const __m256i t = _mm256_mulhi_epu16(n, multiplier);
    const __m256i sum = _mm256_add_epi16(t, _mm256_srli_epi16(_mm256_sub_epi16(n, t), 1));
    return _mm256_or_si256(_mm256_mulhi_epu16(sum, shiftFactor), _mm256_and_si256(sum, keep));
}

// The 16-bit divisors of an intra matrix, derived on a thread's first call
// with that matrix: the encoder keeps one for a whole sequence.
struct NarrowWeights {
    uint8_t matrix[64];
    alignas(32) uint16_t half[64], multiplier[64], shiftFactor[64], keep[64];
    bool usable;  // no weight of 1, which has no 16-bit multiplier
};

const NarrowWeights& narrowWeights(const uint8_t* matrix) {
    thread_local NarrowWeights w{};  // all-zero weights match no matrix
    if (std::memcmp(w.matrix, matrix, 64) == 0) return w;
    std::memcpy(w.matrix, matrix, 64);
    w.usable = true;
    for (int i = 0; i < 64; ++i) {
        w.usable = w.usable && matrix[i] > 1;
        const NarrowDivisor d = narrowDivisor(matrix[i] > 1 ? matrix[i] : 2);
        w.half[i] = matrix[i] / 2;
        w.multiplier[i] = d.multiplier;
        w.shiftFactor[i] = d.shiftFactor;
        w.keep[i] = d.keep;
    }
    return w;
}

}  // namespace

// With every AC magnitude at most 2043, 32 |x| + w / 2 fits 16 bits and so do
// both quotients: sixteen coefficients a step. Otherwise the wide form.
bool quantiseIntraFastAvx2(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                           const uint32_t* weightMagic, int32_t mquant, bool mpeg1) {
    const NarrowWeights& w = narrowWeights(matrix);
    // The DC lane is quantised apart: it neither limits nor clips.
    const __m256i notDc = _mm256_insert_epi16(_mm256_set1_epi16(-1), 0, 0);
    const __m256i limit = _mm256_set1_epi16(2043);
    __m256i x[4], magnitude[4], inside = _mm256_set1_epi16(-1);
    for (int i = 0; i < 4; ++i) {
        x[i] = load(block + 16 * i);
        magnitude[i] = _mm256_abs_epi16(x[i]);  // -32768 stays 32768, above the limit
        const __m256i small = _mm256_cmpeq_epi16(_mm256_max_epu16(magnitude[i], limit), limit);
        inside = _mm256_and_si256(
            inside, i == 0 ? _mm256_or_si256(small, _mm256_andnot_si256(notDc, inside)) : small);
    }
    if (!w.usable || !_mm256_testc_si256(inside, _mm256_set1_epi16(-1)))
        return quantiseIntraWide(block, dcPrecision, matrix, weightMagic, mquant, mpeg1);
    const int16_t dc = quantisedIntraDc(block[0], dcPrecision);
    const NarrowDivisor scale = narrowDivisor(static_cast<uint32_t>(2 * mquant));
    const __m256i scaleMultiplier = _mm256_set1_epi16(static_cast<int16_t>(scale.multiplier));
    const __m256i scaleShift = _mm256_set1_epi16(static_cast<int16_t>(scale.shiftFactor));
    const __m256i scaleKeep = _mm256_set1_epi16(static_cast<int16_t>(scale.keep));
    const __m256i rounding = _mm256_set1_epi16(static_cast<int16_t>((3 * mquant + 2) / 4));
    const __m256i maximum = _mm256_set1_epi16(mpeg1 ? 255 : 2047);
    const __m256i byteMaximum = _mm256_set1_epi16(255);
    __m256i clipped = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256i t =
            _mm256_add_epi16(_mm256_slli_epi16(magnitude[i], 5), load(w.half + 16 * i));
        const __m256i weighted = narrowDivide(t, load(w.multiplier + 16 * i),
                                              load(w.shiftFactor + 16 * i), load(w.keep + 16 * i));
        // Below 2^15 from here: weighted is at most 65503 / 2, plus 84.
        const __m256i y = narrowDivide(_mm256_add_epi16(weighted, rounding), scaleMultiplier,
                                       scaleShift, scaleKeep);
        const __m256i over = _mm256_cmpgt_epi16(y, byteMaximum);
        clipped = _mm256_or_si256(clipped, i == 0 ? _mm256_and_si256(over, notDc) : over);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16 * i),
                            _mm256_sign_epi16(_mm256_min_epi16(y, maximum), x[i]));
    }
    block[0] = dc;
    return !_mm256_testz_si256(clipped, clipped);
}

}  // namespace morvane
