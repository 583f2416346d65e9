// The 14-bit DCT matrices shared by the matrix transforms.
#include <cmath>

#include "video/dct.h"

namespace morvane {

namespace {

double matrixValue(int k, int n) {
    const double c = k == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
    return 16384.0 * std::sqrt(2.0) * c * std::cos((2 * n + 1) * k * M_PI / 16.0);
}

int16_t rounded(double v) { return static_cast<int16_t>(std::lround(v)); }

struct MatrixTables {
    int16_t matrix[64];
    int16_t ap922[8][32];
    MatrixTables() {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n) matrix[8 * k + n] = rounded(matrixValue(k, n));
        // The AP-922 column pass leaves output row r scaled by
        // 1 / (sqrt(2) cos(r pi / 16)), by 1 for rows 0 and 4; each row table
        // takes that scale back out.
        for (int row = 0; row < 8; ++row) {
            const int k = row <= 4 ? row : 8 - row;
            const double scale = k % 4 == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16.0);
            for (int u = 0; u < 8; ++u)
                for (int i = 0; i < 4; ++i)
                    ap922[row][4 * u + i] = rounded(matrixValue(u, i) * scale);
        }
    }
};

const MatrixTables& tables() {
    static const MatrixTables t;
    return t;
}

}  // namespace

const int16_t* dctMatrix14() { return tables().matrix; }

const int16_t* ap922RowCoefficients(int row) { return tables().ap922[row]; }

}  // namespace morvane
