// Forward DCT, reference form: the Arai-Agui-Nakajima factorisation in double
// precision, rows then columns, scaled to the MPEG coefficient scale.
#include <cmath>
#include <cstdint>

#include "video/dct.h"

namespace morvane {

// One table set for the whole program, built on first use. initForwardDct must fill postScale
// before forwardDctReference reads it.
TransformTables& transformTables() {
    static TransformTables tables;
    return tables;
}

void initForwardDct() {
    static const double kAanScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                        1.0, 0.785694958, 0.5411961,   0.275899379};
    // aanPass leaves output k too large by kAanScale[k], and the two passes together add a factor
    // of 8. One multiplication per coefficient removes both: postScale[0] is 0.125, postScale[9]
    // about 0.065.
    TransformTables& t = transformTables();
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            t.postScale[8 * i + j] = 1.0 / (kAanScale[i] * kAanScale[j] * 8.0);
}

namespace {

// Works in place: the inputs are all read into the tmp values before the first output is stored.
void aanPass(double* d, int step) {
    const double tmp0 = d[0] + d[7 * step], tmp7 = d[0] - d[7 * step];
    const double tmp1 = d[step] + d[6 * step], tmp6 = d[step] - d[6 * step];
    const double tmp2 = d[2 * step] + d[5 * step], tmp5 = d[2 * step] - d[5 * step];
    const double tmp3 = d[3 * step] + d[4 * step], tmp4 = d[3 * step] - d[4 * step];

    const double tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    const double tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    d[0] = tmp10 + tmp11;
    d[4 * step] = tmp10 - tmp11;
    const double z1 = (tmp12 + tmp13) * 0.707106781;
    d[2 * step] = tmp13 + z1;
    d[6 * step] = tmp13 - z1;

    // z5 is shared so that the rotation takes three multiplications. Expanded, z2 is 0.9239 *
    // odd10 - 0.3827 * odd12 and z4 is 0.3827 * odd10 + 0.9239 * odd12.
    const double odd10 = tmp4 + tmp5, odd11 = tmp5 + tmp6, odd12 = tmp6 + tmp7;
    const double z5 = (odd10 - odd12) * 0.382683433;
    const double z2 = 0.5411961 * odd10 + z5;
    const double z4 = 1.306562965 * odd12 + z5;
    const double z3 = odd11 * 0.707106781;
    const double z11 = tmp7 + z3, z13 = tmp7 - z3;
    d[5 * step] = z13 + z2;
    d[3 * step] = z13 - z2;
    d[1 * step] = z11 + z4;
    d[7 * step] = z11 - z4;
}

}  // namespace

void forwardDctReference(int16_t* block) {
    double work[64];
    for (int i = 0; i < 64; ++i) work[i] = block[i];
    for (int row = 0; row < 8; ++row) aanPass(work + 8 * row, 1);
    for (int col = 0; col < 8; ++col) aanPass(work + col, 8);
    // Scaling waits until both passes are done, since each factor combines a row and a column
    // index.
    const double* scale = transformTables().postScale;
    // Rounds to nearest, but an exact half goes down: 2.5 becomes 2 and -2.5 becomes -3.
    for (int i = 0; i < 64; ++i)
        block[i] = static_cast<int16_t>(std::floor(work[i] * scale[i] + 0.499999));
}

}  // namespace morvane
