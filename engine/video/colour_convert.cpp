// RGB to Y Cb Cr: coefficient rows, the integer and the double forms.
#include "video/colour_convert.h"

#include <cmath>

namespace morvane {

namespace {

// Turns rows of four-byte pixels into three byte planes, using one row of three weights per
// component. The weight sets are built once as doubles, with Q15 integers rounded from them, and
// colourMatrix hands out a reference that the caller passes on to a row converter. Both converters
// here scale luma by 219/256 and chroma by 224/256, then add an offset that includes an extra
// half, so dropping the fraction rounds to nearest.
ColourMatrix makeMatrix(double yr, double yg, double yb, double ur, double ug, double ub, double vr,
                        double vg, double vb) {
    ColourMatrix m{{yr, yg, yb}, {ur, ug, ub}, {vr, vg, vb}, {}, {}, {}};
    for (int i = 0; i < 3; ++i) {
        m.yq[i] = static_cast<int32_t>(std::lround(m.y[i] * 32768.0));
        m.uq[i] = static_cast<int32_t>(std::lround(m.u[i] * 32768.0));
        m.vq[i] = static_cast<int32_t>(std::lround(m.v[i] * 32768.0));
    }
    return m;
}

struct MatrixRows {
    ColourMatrix row[8];  // by code; 0 unused
    MatrixRows() {
        const ColourMatrix bt601 =
            makeMatrix(0.299, 0.587, 0.114, -0.169, -0.331, 0.5, 0.5, -0.419, -0.081);
        row[0] = row[2] = row[3] = row[5] = row[6] = bt601;
        row[1] = makeMatrix(0.2125, 0.7154, 0.0721, -0.115, -0.386, 0.5, 0.5, -0.454, -0.046);
        row[4] = makeMatrix(0.30, 0.59, 0.11, -0.169, -0.331, 0.5, 0.5, -0.421, -0.079);
        row[7] = makeMatrix(0.212, 0.701, 0.087, -0.116, -0.384, 0.5, 0.5, -0.445, -0.055);
    }
};

// ((scale * s) >> 8 + offset) >> 15 with arithmetic shifts.
inline uint8_t integerComponent(const int32_t* q, int32_t r, int32_t g, int32_t b, int32_t scale,
                                int32_t offset) {
    // The products fit in 32 bits: white with row 3 gives s = 32769 * 255 = 8356095, and 219 times
    // that is 1829984805, below 2^31. The result is 7689050 >> 15 = 234.
    const int32_t s = q[0] * r + q[1] * g + q[2] * b;
    return static_cast<uint8_t>((((scale * s) >> 8) + offset) >> 15);
}

}  // namespace

const ColourMatrix& colourMatrix(int32_t m) {
    static const MatrixRows rows;
    // Codes such as 0, 8 or -1 land on row 3. The table is built on the first call and stays
    // constant, so the returned reference remains valid.
    return rows.row[m >= 1 && m <= 7 ? m : 3];
}

void convertRowInteger(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                       uint8_t* cb, uint8_t* cr) {
    constexpr int32_t kLumaOffset = 540672;     // 16.5 * 32768
    constexpr int32_t kChromaOffset = 4210688;  // 128.5 * 32768
    for (int32_t i = 0; i < width; ++i, bgrx += 4) {
        const int32_t b = bgrx[0], g = bgrx[1], r = bgrx[2];
        y[i] = integerComponent(m.yq, r, g, b, 219, kLumaOffset);
        cb[i] = integerComponent(m.uq, r, g, b, 224, kChromaOffset);
        cr[i] = integerComponent(m.vq, r, g, b, 224, kChromaOffset);
    }
}

void convertRowDouble(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                      uint8_t* cb, uint8_t* cr) {
    for (int32_t i = 0; i < width; ++i, bgrx += 4) {
        const double b = bgrx[0], g = bgrx[1], r = bgrx[2];
        y[i] = static_cast<uint8_t>(0.85546875 * (m.y[0] * r + m.y[1] * g + m.y[2] * b) + 16.5);
        // The cast truncates toward zero, which rounds correctly only because the sum stays
        // positive: with row 3, full blue gives 240.06, stored as 240, and full yellow 16.94,
        // stored as 16.
        cb[i] = static_cast<uint8_t>(0.875 * (m.u[0] * r + m.u[1] * g + m.u[2] * b) + 128.5);
        cr[i] = static_cast<uint8_t>(0.875 * (m.v[0] * r + m.v[1] * g + m.v[2] * b) + 128.5);
    }
}

}  // namespace morvane
