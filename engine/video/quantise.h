// Forward and inverse quantisers of one 8x8 block (in place, natural order)
// and the quantiser scale conversions.
#pragma once
#include <cstdint>

namespace morvane {

// Intra quantiser; true when a coefficient had to be clipped.
bool quantiseIntra(int16_t* block, int32_t dcPrecision, const uint8_t* matrix, int32_t mquant,
                   bool mpeg1);
// Multiplier for exact division by d (1..65535) of any n with n * (d - 1)
// below 2^29: the intra quantiser's n stay below 2^21 and its d below 256.
inline uint32_t divisionMagic(uint32_t d) { return ((1u << 29) + d - 1) / d; }
inline uint32_t divideExactly(uint32_t n, uint32_t magic) {
    return static_cast<uint32_t>((uint64_t{n} * magic) >> 29);
}
// The quantised intra DC of x (divided by 8 >> dcPrecision, rounded to nearest).
inline int16_t quantisedIntraDc(int32_t x, int32_t dcPrecision) {
    const int32_t d = 8 >> dcPrecision;
    return static_cast<int16_t>(x >= 0 ? (x + d / 2) / d : -((d / 2 - x) / d));
}
// The intra quantiser with its divisions done by multiplication; the same
// values as quantiseIntra. weightMagic[i] = divisionMagic(matrix[i]).
bool quantiseIntraFast(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                       const uint32_t* weightMagic, int32_t mquant, bool mpeg1);
// Exact non-intra quantiser; true when any level is non-zero.
bool quantiseNonIntra(int16_t* block, const uint16_t* matrix, int32_t mquant, bool mpeg1);
// Fast non-intra form (reciprocal multiplies, may be one above the exact
// quotient); falls back to the exact form where it cannot be used.
bool quantiseNonIntraFast(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                          int32_t mquant, bool mpeg1);

#if defined(__x86_64__)
// The fast intra form with SSE2 and with AVX2: the same divisions by
// multiplication in 32-bit lanes, so exactly the plain fast form's values.
bool quantiseIntraFastSse2(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                           const uint32_t* weightMagic, int32_t mquant, bool mpeg1);
bool quantiseIntraFastAvx2(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                           const uint32_t* weightMagic, int32_t mquant, bool mpeg1);
// The fast form with SSE2, giving exactly the plain fast form's values.
bool quantiseNonIntraFastSse2(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                              int32_t mquant, bool mpeg1);
// The same with AVX2.
bool quantiseNonIntraFastAvx2(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                              int32_t mquant, bool mpeg1);
#endif

void inverseQuantiseIntra(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                          int32_t mquant, bool mpeg1);
void inverseQuantiseNonIntra(int16_t* block, const uint8_t* matrix, int32_t mquant, bool mpeg1);

// quantiser_scale_code of a scale (q_scale_type 1: the nearest table value,
// ties to the smaller scale; 0: scale / 2).
int32_t scaleCode(int32_t scale, int32_t qScaleType);
// The non-linear table's scale nearest to value (ties to the smaller).
int32_t nearestNonLinearScale(int32_t value);

}  // namespace morvane
