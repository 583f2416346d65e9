// Forward DCT, variant 0: the accurate integer Loeffler-Ligtenberg-Moschytz
// factorisation with 13-bit constants and two extra fraction bits between
// the row and the column pass.
#include <cstdint>

#include "video/dct.h"

namespace morvane {

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// Each constant is the decimal in its name times 8192, rounded: 0.541196100 * 8192 = 4433.5 gives
// 4433.
constexpr int32_t kFix0298631336 = 2446;
constexpr int32_t kFix0390180644 = 3196;
constexpr int32_t kFix0541196100 = 4433;
constexpr int32_t kFix0765366865 = 6270;
constexpr int32_t kFix0899976223 = 7373;
constexpr int32_t kFix1175875602 = 9633;
constexpr int32_t kFix1501321110 = 12299;
constexpr int32_t kFix1847759065 = 15137;
constexpr int32_t kFix1961570560 = 16069;
constexpr int32_t kFix2053119869 = 16819;
constexpr int32_t kFix2562915447 = 20995;
constexpr int32_t kFix3072711026 = 25172;

// Rounds to nearest with halves going up: descale(6, 2) is 2 and descale(-6, 2) is -1. n must be
// at least 1.
int32_t descale(int32_t x, int n) { return (x + (1 << (n - 1))) >> n; }

// The eight sums of one 8-point transform of in[0], in[step], ... before any
// descaling: outputs 0 and 4 unscaled, the rotated outputs in 13-bit units.
void llmSums(const int32_t* d, int step, int32_t* raw) {
    const int32_t tmp0 = d[0] + d[7 * step], tmp7 = d[0] - d[7 * step];
    const int32_t tmp1 = d[step] + d[6 * step], tmp6 = d[step] - d[6 * step];
    const int32_t tmp2 = d[2 * step] + d[5 * step], tmp5 = d[2 * step] - d[5 * step];
    const int32_t tmp3 = d[3 * step] + d[4 * step], tmp4 = d[3 * step] - d[4 * step];

    const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    const int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    raw[0] = tmp10 + tmp11;
    raw[4] = tmp10 - tmp11;
    // Sharing z makes the rotation three multiplications instead of four. tmp13 reaches raw[2]
    // with 4433 + 6270 = 10703, about 1.3065.
    const int32_t z = (tmp12 + tmp13) * kFix0541196100;
    raw[2] = z + tmp13 * kFix0765366865;
    raw[6] = z - tmp12 * kFix1847759065;

    // The odd outputs share z1 to z5, so each final weight is a sum of constants. tmp7 reaches
    // raw[1] with 12299 - 7373 - 3196 + 9633 = 11363, about 1.387.
    const int32_t z5 = (tmp4 + tmp5 + tmp6 + tmp7) * kFix1175875602;
    const int32_t z1 = (tmp4 + tmp7) * -kFix0899976223;
    const int32_t z2 = (tmp5 + tmp6) * -kFix2562915447;
    const int32_t z3 = (tmp4 + tmp6) * -kFix1961570560 + z5;
    const int32_t z4 = (tmp5 + tmp7) * -kFix0390180644 + z5;
    raw[7] = tmp4 * kFix0298631336 + z1 + z3;
    raw[5] = tmp5 * kFix2053119869 + z2 + z4;
    raw[3] = tmp6 * kFix3072711026 + z2 + z3;
    raw[1] = tmp7 * kFix1501321110 + z1 + z4;
}

// Both branches leave two fraction bits: outputs 0 and 4 gain them by the factor 4, the others
// keep them by dropping 11 of their 13 bits.
void rowPass(int32_t* d) {
    int32_t raw[8];
    llmSums(d, 1, raw);
    for (int u = 0; u < 8; ++u)
        d[u] = u % 4 == 0 ? raw[u] * (1 << kPass1Bits) : descale(raw[u], kConstBits - kPass1Bits);
}

// Removes the two bits the row pass left, plus the 13 constant bits on rotated outputs, so it must
// run after rowPass.
void columnPass(int32_t* d) {
    int32_t raw[8];
    llmSums(d, 8, raw);
    for (int v = 0; v < 8; ++v)
        d[8 * v] = descale(raw[v], v % 4 == 0 ? kPass1Bits : kConstBits + kPass1Bits);
}

}  // namespace

// A block of all 255 gives 8160 for output 0 of each row, 16320 after the column pass and 2040 at
// the end.
void forwardDctLlmPlain(int16_t* block) {
    int32_t work[64];
    for (int i = 0; i < 64; ++i) work[i] = block[i];
    for (int row = 0; row < 8; ++row) rowPass(work + 8 * row);
    for (int col = 0; col < 8; ++col) columnPass(work + col);
    // The result is 8 times the MPEG scale.
    for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>((work[i] + 4) >> 3);
}

// Feeding a unit input through llmSums reads off the weight of input n in output u. Outputs 0 and
// 4 are raised to 13-bit units so that one shift can serve all eight: u = 0 gives 8192, and u = 1
// with n = 0 gives 11363.
int32_t llmCoefficient(int u, int n) {
    int32_t unit[8] = {}, raw[8];
    unit[n] = 1;
    llmSums(unit, 1, raw);
    return u % 4 == 0 ? raw[u] << kConstBits : raw[u];
}

}  // namespace morvane
