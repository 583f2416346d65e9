// Inverse DCT, variant 0 and reference: the Chen-Wang integer method.
// Intermediate sums wrap at 32 bits and the row results are stored as 16-bit
// words, as in the packed form; the final clamp is -256..255.
#include <algorithm>
#include <cstdint>

#include "video/dct.h"

namespace morvane {

namespace {

constexpr int32_t kW1 = 2841;  // 2048 * sqrt(2) * cos(pi/16)
// Same formula with the angle multiplied by 2, 3, 5, 6 and 7. Multiple 4 needs no constant, since
// 2048 * sqrt(2) * cos(pi/4) is exactly 2048, a shift by 11.
constexpr int32_t kW2 = 2676;
constexpr int32_t kW3 = 2408;
constexpr int32_t kW5 = 1609;
constexpr int32_t kW6 = 1108;
constexpr int32_t kW7 = 565;

// 32-bit wrapping arithmetic: the value of a sum as a 32-bit register holds it.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Needs initInverseDct to have run, since that sets the table pointer. An input of 300 yields 255
// and one of -2000 yields -256.
int16_t clampSample(int32_t v) {
    // Values outside the table's -512..511 index range clamp like its ends.
    return transformTables().clamp[std::clamp(v, -512, 511)];
}

void rowPass(int16_t* b) {
    // With only the first coefficient set, the full flow reduces to this too: for 5, (5 * 2048 +
    // 128) >> 8 is 40.
    if (!(b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7])) {
        std::fill(b, b + 8, static_cast<int16_t>(b[0] * 8));
        return;
    }
    // The 128 is half of the final divisor 256 and rounds all eight outputs. Results keep a factor
    // of 8 as extra precision for the column pass.
    int64_t x0 = (int64_t{b[0]} << 11) + 128, x1 = int64_t{b[4]} << 11;
    int64_t x2 = b[6], x3 = b[2], x4 = b[1], x5 = b[7], x6 = b[5], x7 = b[3], x8;

    // Each rotation takes three multiplications instead of four: x4 becomes kW1 * x4 + kW7 * x5,
    // and x5 becomes kW7 * x4 - kW1 * x5, using the old values.
    x8 = kW7 * (x4 + x5);
    x4 = x8 + (kW1 - kW7) * x4;
    x5 = x8 - (kW1 + kW7) * x5;
    x8 = kW3 * (x6 + x7);
    x6 = x8 - (kW3 - kW5) * x6;
    x7 = x8 - (kW3 + kW5) * x7;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = kW6 * (x3 + x2);
    x2 = x1 - (kW2 + kW6) * x2;
    x3 = x1 + (kW2 - kW6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    // 181 / 256 approximates 1 / sqrt(2), with 128 added for rounding.
    x2 = wrap(181 * int64_t{wrap(x4 + x5)} + 128) >> 8;
    x4 = wrap(181 * int64_t{wrap(x4 - x5)} + 128) >> 8;

    b[0] = static_cast<int16_t>(wrap(x7 + x1) >> 8);
    b[1] = static_cast<int16_t>(wrap(x3 + x2) >> 8);
    b[2] = static_cast<int16_t>(wrap(x0 + x4) >> 8);
    b[3] = static_cast<int16_t>(wrap(x8 + x6) >> 8);
    b[4] = static_cast<int16_t>(wrap(x8 - x6) >> 8);
    b[5] = static_cast<int16_t>(wrap(x0 - x4) >> 8);
    b[6] = static_cast<int16_t>(wrap(x3 - x2) >> 8);
    b[7] = static_cast<int16_t>(wrap(x7 - x1) >> 8);
}

void columnPass(int16_t* b) {
    if (!(b[8] | b[16] | b[24] | b[32] | b[40] | b[48] | b[56])) {
        // Removes the row pass's factor of 8 and the transform's own 8: a lone coefficient of 80
        // arrives as 640 and gives 10.
        const int16_t v = clampSample((b[0] + 32) >> 6);
        for (int i = 0; i < 8; ++i) b[8 * i] = v;
        return;
    }
    // Scaling is by 8 bits here rather than 11, so the products below drop 3 bits to match; 8192
    // is half of the final divisor 1 << 14.
    int64_t x0 = (int64_t{b[0]} << 8) + 8192, x1 = int64_t{b[32]} << 8;
    int64_t x2 = b[48], x3 = b[16], x4 = b[8], x5 = b[56], x6 = b[40], x7 = b[24], x8;

    x8 = kW7 * (x4 + x5) + 4;
    x4 = wrap(x8 + (kW1 - kW7) * x4) >> 3;
    x5 = wrap(x8 - (kW1 + kW7) * x5) >> 3;
    x8 = kW3 * (x6 + x7) + 4;
    x6 = wrap(x8 - (kW3 - kW5) * x6) >> 3;
    x7 = wrap(x8 - (kW3 + kW5) * x7) >> 3;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = kW6 * (x3 + x2) + 4;
    x2 = wrap(x1 - (kW2 + kW6) * x2) >> 3;
    x3 = wrap(x1 + (kW2 - kW6) * x3) >> 3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = wrap(181 * int64_t{wrap(x4 + x5)} + 128) >> 8;
    x4 = wrap(181 * int64_t{wrap(x4 - x5)} + 128) >> 8;

    b[0] = clampSample(wrap(x7 + x1) >> 14);
    b[8] = clampSample(wrap(x3 + x2) >> 14);
    b[16] = clampSample(wrap(x0 + x4) >> 14);
    b[24] = clampSample(wrap(x8 + x6) >> 14);
    b[32] = clampSample(wrap(x8 - x6) >> 14);
    b[40] = clampSample(wrap(x0 - x4) >> 14);
    b[48] = clampSample(wrap(x3 - x2) >> 14);
    b[56] = clampSample(wrap(x7 - x1) >> 14);
}

}  // namespace

// Must run before any plain inverse transform. The pointer is set to the middle of the storage so
// that negative values can index it directly.
void initInverseDct() {
    TransformTables& t = transformTables();
    for (int i = -512; i < 512; ++i)
        t.clampStorage[i + 512] = static_cast<int16_t>(std::clamp(i, -256, 255));
    t.clamp = t.clampStorage + 512;
}

// Works in place. Rows must go first, because the two passes use different scales and only the
// column pass clamps.
void inverseDctChenWangPlain(int16_t* block) {
    for (int row = 0; row < 8; ++row) rowPass(block + 8 * row);
    for (int col = 0; col < 8; ++col) columnPass(block + col);
}

}  // namespace morvane
