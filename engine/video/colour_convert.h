// RGB to Y Cb Cr conversion of the frame input: the coefficient rows of the
// MPEG matrix_coefficients codes and the row converters (integer, packed and
// double forms). The packed forms give exactly the integer form's bytes.
#pragma once
#include <cstdint>

namespace morvane {

struct ColourMatrix {
    double y[3], u[3], v[3];      // weights of R, G, B
    int32_t yq[3], uq[3], vq[3];  // the same as Q15 integers
};

// The row of matrix_coefficients code m; codes outside 1..7 use row 3.
const ColourMatrix& colourMatrix(int32_t m);

// Converts `width` pixels of blue, green, red, ignored bytes into Y, Cb, Cr.
using ConvertRowFn = void (*)(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                              uint8_t* cb, uint8_t* cr);

void convertRowInteger(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                       uint8_t* cb, uint8_t* cr);
void convertRowSse2(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                    uint8_t* cb, uint8_t* cr);
void convertRowAvx2(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                    uint8_t* cb, uint8_t* cr);
void convertRowDouble(const uint8_t* bgrx, int32_t width, const ColourMatrix& m, uint8_t* y,
                      uint8_t* cb, uint8_t* cr);

}  // namespace morvane
