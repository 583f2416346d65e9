#include "audio/filterbank.h"

#include <cmath>

#include "audio/analysis_window.h"

namespace morvane {
namespace {

void buildMatrix(AnalysisState& s) {
    const double pi = 3.14159265358979;
    for (int sb = 0; sb < kSubbands; ++sb) {
        for (int i = 0; i < 64; ++i) {
            const double m = std::cos((2 * sb + 1) * (16 - i) * pi / 64);
            s.matrix[sb][i] = std::round(m * 1e9) / 1e9;  // nine decimals, half away from zero
        }
    }
    s.matrixReady = true;
}

}  // namespace

void analyseSubbands(AnalysisState& s, int ch, const int16_t* pcm, double out[kSubbands]) {
    if (!s.matrixReady) buildMatrix(s);
    double* history = s.history[ch];
    const int32_t offset = s.offset[ch];
    for (int i = 0; i < 32; ++i) history[offset + 31 - i] = pcm[i] / 32768.0;

    double y[64] = {};
    for (int n = 0; n < 512; ++n) y[n & 63] += history[(n + offset) & 511] * kAnalysisWindow[n];
    s.offset[ch] = (offset - 32) & 511;

    for (int sb = 0; sb < kSubbands; ++sb) {
        const double* m = s.matrix[sb];
        double sum = 0;
        for (int i = 0; i < 64; ++i) sum += m[i] * y[i];
        out[sb] = sum;
    }
}

}  // namespace morvane
