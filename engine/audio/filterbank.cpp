#include "audio/filterbank.h"

#include <cmath>

#include "audio/analysis_window.h"

namespace morvane {
namespace {

// Sums kept in registers at a time; each still adds its terms in order.
constexpr int kLanes = 8;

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
    // the history ring. Every y[k] adds its terms in the order of n (the runs
    // n and n + 64 meet in the same y), eight lanes at a time in registers.
    double y[64];
    for (int k0 = 0; k0 < 64; k0 += kLanes) {
        double sum[kLanes] = {};
        for (int n = k0 & 32; n < 512; n += 64) {
            const double* h = history + ((n + offset) & 511) + (k0 & 31);
            const double* w = kAnalysisWindow + n + (k0 & 31);
#pragma GCC unroll 8
            for (int k = 0; k < kLanes; ++k) sum[k] += h[k] * w[k];
        }
        for (int k = 0; k < kLanes; ++k) y[k0 + k] = sum[k];
    }
    s.offset[ch] = (offset - 32) & 511;

    // Fold y by the matrix symmetries (column 48 is zero), then sum the
    // columns into all subbands at once.
    double v[32];
    for (int i = 0; i < 16; ++i) v[i] = y[i] + y[32 - i];
    v[16] = y[16];
    for (int i = 33; i < 48; ++i) v[i - 16] = y[i] - y[96 - i];
    for (int sb0 = 0; sb0 < kSubbands; sb0 += kLanes) {
        double sum[kLanes] = {};
        for (int c = 0; c < 32; ++c)
#pragma GCC unroll 8
            for (int k = 0; k < kLanes; ++k) sum[k] += s.folded[c][sb0 + k] * v[c];
        for (int k = 0; k < kLanes; ++k) out[sb0 + k] = sum[k];
    }
}

}  // namespace morvane
