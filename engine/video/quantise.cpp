/*
 * Turns DCT coefficients into levels and back, in place on one 64-value block. The forward forms
 * treat the intra DC apart from its 63 AC values and limit levels to 255 for MPEG-1 or 2047
 * otherwise. The fast forms replace the divisions by multiplications, and the non-intra one hands
 * blocks outside its range to the exact form. Both inverse functions supply just a formula per
 * coefficient to a shared finishing step, and need the weights, scale and mpeg1 flag of the
 * forward call.
 */
#include "video/quantise.h"

#include <algorithm>
#include <cstdlib>

#include "video/scan_mask.h"
#include "video/vlc_tables.h"

namespace morvane {
namespace {

int32_t saturate(int32_t v) { return std::clamp(v, -2048, 2047); }

// MPEG-1 oddification of every non-zero value from first on, then
// saturation; MPEG-2 saturation, then mismatch control over the whole block.
// Only the positions in nonzero are visited: every other value is zero.
template <typename Value>
void finishInverse(int16_t* block, uint64_t nonzero, int32_t first, bool mpeg1, Value value) {
    int32_t sum = 0;
    for (uint64_t m = nonzero; m != 0; m &= m - 1) {
        const int32_t i = __builtin_ctzll(m);
        int32_t v = value(i);
        // Even values move one towards zero: 4 becomes 3 and -4 becomes -3.
        if (mpeg1 && i >= first && v != 0 && (v & 1) == 0) v += v > 0 ? -1 : 1;
        v = saturate(v);
        sum += v;
        block[i] = static_cast<int16_t>(v);
    }
    // The sum is taken after saturation, and an even one is made odd here. The flip cannot leave
    // the range: 2047 becomes 2046 and -2048 becomes -2047. A block without any level thus ends
    // with 1 in its last position.
    if (!mpeg1 && (sum & 1) == 0) block[63] ^= 1;
}

}  // namespace

bool quantiseIntra(int16_t* block, int32_t dcPrecision, const uint8_t* matrix, int32_t mquant,
                   bool mpeg1) {
    block[0] = quantisedIntraDc(block[0], dcPrecision);
    // About three eighths of the step 2 * mquant. With v = 100, w = 16 and mquant = 4, y is first
    // 200, rounding is 3, and the level is 203 / 8 = 25.
    const int32_t rounding = (3 * mquant + 2) / 4;
    const int32_t maximum = mpeg1 ? 255 : 2047;
    bool clipped = false;
    for (int i = 1; i < 64; ++i) {
        const int32_t v = block[i];
        const int32_t w = matrix[i];
        int32_t y = (32 * std::abs(v) + w / 2) / w;
        y = (y + rounding) / (2 * mquant);
        // Levels above 255 are reported for MPEG-2 too, though there they are kept up to 2047.
        if (y > 255) {
            clipped = true;
            y = std::min(y, maximum);
        }
        block[i] = static_cast<int16_t>(v < 0 ? -y : y);
    }
    return clipped;
}

bool quantiseIntraFast(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                       const uint32_t* weightMagic, int32_t mquant, bool mpeg1) {
    block[0] = quantisedIntraDc(block[0], dcPrecision);
    const uint32_t rounding = static_cast<uint32_t>((3 * mquant + 2) / 4);
    // mquant must be at least 1, as the divisor here would otherwise be zero.
    const uint32_t scaleMagic = divisionMagic(static_cast<uint32_t>(2 * mquant));
    const int32_t maximum = mpeg1 ? 255 : 2047;
    bool clipped = false;
    for (int i = 1; i < 64; ++i) {
        const int32_t v = block[i];
        // Below 2^21 for any 16-bit v: exact for every weight and scale.
        const uint32_t t = 32 * static_cast<uint32_t>(std::abs(v)) + matrix[i] / 2;
        int32_t y = static_cast<int32_t>(
            divideExactly(divideExactly(t, weightMagic[i]) + rounding, scaleMagic));
        if (y > 255) {
            clipped = true;
            y = std::min(y, maximum);
        }
        block[i] = static_cast<int16_t>(v < 0 ? -y : y);
    }
    return clipped;
}

bool quantiseNonIntra(int16_t* block, const uint16_t* matrix, int32_t mquant, bool mpeg1) {
    const int32_t maximum = mpeg1 ? 255 : 2047;
    int32_t any = 0;
    for (int i = 0; i < 64; ++i) {
        const int32_t v = block[i];
        const int32_t w = matrix[i];
        // There is no rounding term for the scale, so small values fall to zero: with w = 16 and
        // mquant = 4, v = 3 gives 104 / 128 = 0.
        int32_t y = (32 * std::abs(v) + w / 2) / (2 * mquant * w);
        y = std::min(y, maximum);
        any |= y;
        block[i] = static_cast<int16_t>(v < 0 ? -y : y);
    }
    return any != 0;
}

bool quantiseNonIntraFast(int16_t* block, const uint16_t* matrix, const uint16_t* reciprocal,
                          int32_t mquant, bool mpeg1) {
    if (mquant <= 1) return quantiseNonIntra(block, matrix, mquant, mpeg1);
    const int32_t maximum = mpeg1 ? 255 : 2047;
    const uint32_t q = 65536u / static_cast<uint32_t>(mquant);
    // Levels are gathered apart so that a fallback halfway through still finds the original
    // coefficients in block.
    int16_t result[64];
    int32_t any = 0;
    for (int i = 0; i < 64; ++i) {
        const int32_t v = block[i];
        const uint32_t a = static_cast<uint32_t>(std::abs(v));
        // A weight of 1 has no 16-bit reciprocal; large inputs overflow.
        if (a > 1023 || reciprocal[i] == 0) return quantiseNonIntra(block, matrix, mquant, mpeg1);
        const uint32_t t = 32 * a + matrix[i] / 2;
        const uint32_t tr = t * reciprocal[i];
        // The second term carries one up when the discarded low half plus t is large enough,
        // offsetting truncated reciprocals. With v = 100, w = 16, reciprocal 4096 and mquant = 4,
        // t = 3208, u = 200, vq = 50 and y = 25.
        const uint32_t u = ((tr >> 16) + (((tr & 0xFFFF) / 2 + t / 2) >> 15)) & 0xFFFF;
        const uint32_t uq = u * q;
        const uint32_t vq = ((uq >> 16) + (((uq & 0xFFFF) / 2 + u / 2) >> 15)) & 0xFFFF;
        const int32_t y = static_cast<int32_t>(vq / 2);
        if (y > maximum) return quantiseNonIntra(block, matrix, mquant, mpeg1);
        any |= y;
        result[i] = static_cast<int16_t>(v < 0 ? -y : y);
    }
    std::copy(result, result + 64, block);
    return any != 0;
}

void inverseQuantiseIntra(int16_t* block, int32_t dcPrecision, const uint8_t* matrix,
                          int32_t mquant, bool mpeg1) {
    // Bit 0 is forced so that a zero DC is visited as well; starting at 1 exempts the DC from
    // oddification.
    finishInverse(block, nonzeroInNaturalOrder(block) | 1, 1, mpeg1, [&](int32_t i) {
        return i == 0 ? block[0] * (1 << (3 - dcPrecision)) : block[i] * matrix[i] * mquant / 16;
    });
}

void inverseQuantiseNonIntra(int16_t* block, const uint8_t* matrix, int32_t mquant, bool mpeg1) {
    finishInverse(block, nonzeroInNaturalOrder(block), 0, mpeg1, [&](int32_t i) {
        const int32_t level = block[i];
        // The half step added away from zero would make a zero level non-zero, so zeros must be
        // skipped. Level 1 with weight 16 and mquant 2 gives 3 * 16 * 2 / 32 = 3.
        return (2 * level + (level > 0 ? 1 : -1)) * matrix[i] * mquant / 32;
    });
}

int32_t nearestNonLinearScale(int32_t value) {
    int32_t best = 1;
    for (int code = 1; code < 32; ++code) {
        if (std::abs(kNonLinearScale[code] - value) < std::abs(best - value))
            best = kNonLinearScale[code];
    }
    return best;
}

int32_t scaleCode(int32_t scale, int32_t qScaleType) {
    if (!qScaleType) return scale / 2;
    int32_t bestCode = 1;
    for (int code = 1; code < 32; ++code) {
        // The strict comparison keeps the earlier code on a tie: between entries 8 and 10, a scale
        // of 9 takes the code of 8. Code 0 is never returned from this search.
        if (std::abs(kNonLinearScale[code] - scale) < std::abs(kNonLinearScale[bestCode] - scale)) {
            bestCode = code;
        }
    }
    return bestCode;
}

}  // namespace morvane
