#include "audio/filterbank.h"

#include <cmath>

#include "audio/analysis_window.h"

namespace morvane {
namespace {

double matrixEntry(int sb, int i) {
    const double pi = 3.14159265358979;
    const double m = std::cos((2 * sb + 1) * (16 - i) * pi / 64);
    return std::round(m * 1e9) / 1e9;  // nine decimals, half away from zero
}

// Folded column c: 0..16 are matrix columns 0..16, 17..31 columns 33..47.
int matrixColumn(int c) { return c <= 16 ? c : c + 16; }

void buildMatrix(AnalysisState& s) {
    for (int c = 0; c < 32; ++c)
        for (int sb = 0; sb < kSubbands; ++sb) s.folded[c][sb] = matrixEntry(sb, matrixColumn(c));
    s.matrixReady = true;
}

}  // namespace

void analyseSubbands(AnalysisState& s, int ch, const int16_t* pcm, double out[kSubbands]) {
    if (!s.matrixReady) buildMatrix(s);
    double* history = s.history[ch];
    const int32_t offset = s.offset[ch];
    for (int i = 0; i < 32; ++i) history[offset + 31 - i] = pcm[i] / 32768.0;

    // The offset is a multiple of 32, so each run of 32 terms lies whole in
    // the history ring. Every y[k] still adds its terms in the order of n;
    // the runs are independent lanes, which the compiler packs.
    double y[64] = {};
    for (int n = 0; n < 512; n += 32) {
        const double* h = history + ((n + offset) & 511);
        const double* w = kAnalysisWindow + n;
        double* sum = y + (n & 63);
        for (int k = 0; k < 32; ++k) sum[k] += h[k] * w[k];
    }
    s.offset[ch] = (offset - 32) & 511;

    // Fold y by the matrix symmetries (column 48 is zero), then sum the
    // columns into all subbands at once.
    double v[32];
    for (int i = 0; i < 16; ++i) v[i] = y[i] + y[32 - i];
    v[16] = y[16];
    for (int i = 33; i < 48; ++i) v[i - 16] = y[i] - y[96 - i];
    double sums[kSubbands] = {};
    for (int c = 0; c < 32; ++c)
        for (int sb = 0; sb < kSubbands; ++sb) sums[sb] += s.folded[c][sb] * v[c];
    for (int sb = 0; sb < kSubbands; ++sb) out[sb] = sums[sb];
}

}  // namespace morvane
