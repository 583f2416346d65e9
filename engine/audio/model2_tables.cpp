// Model 2 tables: window, threshold in quiet, partitions and spreading.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/psycho_model2.h"

namespace morvane {
namespace {

// Entry j is the frequency at j Bark; lineBark interpolates linearly between neighbours.
const double kBandEdgesHz[27] = {0,    100,  200,  300,  400,  510,   630,   770,   920,
                                 1080, 1270, 1480, 1720, 2000, 2320,  2700,  3150,  3700,
                                 4400, 5300, 6400, 7700, 9500, 12000, 15500, 25000, 30000};
// Largest masking offset by whole Bark.
const double kBmax[27] = {20,  20,  20,  20,  20,  17,  15,  10,  7,   4.4, 4.5, 4.5, 4.5, 4.5,
                          4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 3.5, 3.5, 3.5};

// The energy of full scale, the ceiling of the threshold in quiet (96 dB).
constexpr double kThresholdCeiling = 60776765194240.0;
constexpr double kNoiseMaskingTone = 5.5;

// At 1000 Hz the search stops at j = 9, since 1080 is the first edge not below f, and the result
// is 8 + (1000 - 920) / 160 = 8.5 Bark.
double lineBark(double f) {
    int j = 1;
    while (j < 26 && kBandEdgesHz[j] < f) ++j;
    return j - 1 + (f - kBandEdgesHz[j - 1]) / (kBandEdgesHz[j] - kBandEdgesHz[j - 1]);
}

// Returns a linear energy factor, about 1 at equal Bark, where x = 0.474 brings u close to 0. The
// term t only lowers it, by up to 8 dB at x = 1.5. The cutoff at -100 dB gives an exact 0, which
// buildSpreading relies on to bound the masker range.
double spreading(double maskeeBark, double maskerBark) {
    double x = (maskeeBark - maskerBark) * 1.05;
    const double t = (x >= 0.5 && x <= 2.5) ? 8 * ((x - 0.5) * (x - 0.5) - 2 * (x - 0.5)) : 0;
    x += 0.474;
    const double u = 15.811389 + 7.5 * x - 17.5 * std::sqrt(1 + x * x);
    return u <= -100 ? 0 : std::pow(10.0, (t + u) / 10);
}

void buildPartitions(Model2Tables& t, int32_t samplingRate) {
    double bark[kSpectrumLines];
    double firstBark = 0;
    int32_t p = -1;
    for (int i = 0; i < kSpectrumLines; ++i) {
        bark[i] = lineBark(double(i) * samplingRate / 1024);
        // A partition opens once a line lies more than 0.33 Bark above the first line of the
        // current one. After kMaxPartitions the last partition takes all remaining lines.
        if (i == 0 || (bark[i] - firstBark > 0.33 && p + 1 < kMaxPartitions)) {
            ++p;
            firstBark = bark[i];
        }
        t.partitionOf[i] = p;
        // Accumulates into fields that must start at zero; the loop below turns the sum into the
        // mean Bark.
        t.partitionBark[p] += bark[i];
        ++t.partitionLines[p];
    }
    t.partitions = p + 1;
    for (int b = 0; b < t.partitions; ++b) {
        t.partitionBark[b] /= t.partitionLines[b];
        t.tmn[b] = std::max(15.5 + t.partitionBark[b], 24.5);
        t.minimumSnr[b] = kBmax[std::clamp(int(std::lround(t.partitionBark[b])), 0, 26)];
    }
}

void buildSpreading(Model2Tables& t) {
    for (int i = 0; i < t.partitions; ++i) {
        t.norm[i] = 0;
        // Starting from an empty range lets min and the last hit find the bounds. Zeros may still
        // occur inside them.
        t.spreadFirst[i] = t.partitions;
        t.spreadEnd[i] = 0;
        for (int j = 0; j < t.partitions; ++j) {
            t.spreading[i][j] = spreading(t.partitionBark[i], t.partitionBark[j]);
            t.norm[i] += t.spreading[i][j];
            if (t.spreading[i][j] == 0) continue;
            t.spreadFirst[i] = std::min(t.spreadFirst[i], j);
            t.spreadEnd[i] = j + 1;
        }
    }
}

// Needs tmn and minimumSnr from buildPartitions, as model2Snr reads both.
void buildFactors(Model2Tables& t) {
    for (int b = 0; b < t.partitions; ++b) {
        t.floorFactor[b] = model2Factor(model2Snr(t, b, 0.05));
        t.ceilingFactor[b] = model2Factor(model2Snr(t, b, 0.5));
        t.minimumFactor[b] = model2Factor(t.minimumSnr[b]);
    }
}

}  // namespace

double model2AbsoluteThreshold(int32_t line, int32_t samplingRate) {
    if (line >= kSpectrumLines - 1) return kThresholdCeiling;
    // Line 0 has no frequency of its own: it takes line 1's.
    const double f = std::max(line, 1) * (samplingRate / 1024.0) / 1000.0;
    double db = 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) +
                1e-3 * std::pow(f, 4);
    db = std::min(db, 96.0);
    return kThresholdCeiling * std::pow(10.0, (db - 96.0) / 10);
}

void buildModel2Tables(Model2Tables& t, int32_t layer, int32_t samplingRate) {
    std::memset(&t, 0, sizeof t);
    t.samplingIndex = samplingRate == 32000 ? 0 : samplingRate == 44100 ? 1 : 2;
    // Each transform moves kept samples from offset flush to the front, then appends span - kept
    // new ones: 1024 - 576 = 448 in Layer I, 1056 - 480 = 576 in Layer II.
    t.flush = layer == 1 ? 384 : 576;
    t.span = layer == 1 ? 1024 : 1056;
    t.kept = layer == 1 ? 576 : 480;
    for (int i = 0; i < 1024; ++i)
        t.window[i] = 0.5 * (1 - std::cos(2.0 * M_PI * (i - 0.5) / 1024));
    for (int i = 0; i < kSpectrumLines; ++i)
        t.absoluteThreshold[i] = model2AbsoluteThreshold(i, samplingRate);
    buildPartitions(t, samplingRate);
    buildSpreading(t);
    buildFactors(t);
}

// The constants make tb = -log10(2 * cb), which is 1 at cb = 0.05 and 0 at cb = 0.5. The SNR thus
// slides from tmn down to 5.5 dB, but never below the partition's minimum.
double model2Snr(const Model2Tables& t, int b, double cb) {
    const double tb = -0.434294482 * std::log(cb) - 0.301029996;
    return std::max(t.tmn[b] * tb + kNoiseMaskingTone * (1 - tb), t.minimumSnr[b]);
}

double model2Factor(double snr) { return std::pow(10.0, -snr / 10); }

}  // namespace morvane
