// Model 1 tables from their closed forms: critical-band rate and threshold
// in quiet at subsampled FFT lines, and the whole-Bark band boundaries.
#include <algorithm>
#include <cmath>

#include "audio/psycho_model1.h"

namespace morvane {
namespace {

// Entries by sampling header index (44.1, 48, 32 kHz).
const int32_t kEntriesLayer1[3] = {108, 104, 104};
const int32_t kEntriesLayer2[3] = {132, 128, 134};
const double kSamplingHz[3] = {44100, 48000, 32000};

double roundTo(double v, double scale) { return std::round(v * scale) / scale; }

double criticalBandRate(double hz) {
    return 13 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500) * (hz / 7500));
}

double thresholdInQuiet(double hz) {
    const double f = hz / 1000;
    const double db = 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) +
                      1e-3 * std::pow(f, 4);
    return std::min(db, 68.0);
}

// Every line to 48, every second to 96, every fourth beyond (Layer II: to
// 192, then every eighth).
int32_t lineOfEntry(int32_t layer, int32_t i) {
    if (i < 48) return i + 1;
    if (i < 72) return 50 + 2 * (i - 48);
    if (layer == 1 || i < 96) return 100 + 4 * (i - 72);
    return 200 + 8 * (i - 96);
}

}  // namespace

void buildModel1Tables(Model1Tables& t, int32_t layer, int32_t samplingIndex) {
    t.fftSize = layer == 1 ? 512 : 1024;
    t.count = (layer == 1 ? kEntriesLayer1 : kEntriesLayer2)[samplingIndex];
    t.boundaryCount = 0;
    for (int32_t i = 0; i < t.count; ++i) {
        Model1Entry& e = t.entry[i];
        e.line = lineOfEntry(layer, i);
        const double hz = e.line * kSamplingHz[samplingIndex] / t.fftSize;
        e.bark = roundTo(criticalBandRate(hz), 1000);
        e.quiet = roundTo(thresholdInQuiet(hz), 100);
        const bool newBand = i == 0 || std::floor(e.bark) > std::floor(t.entry[i - 1].bark);
        if (newBand && t.boundaryCount < kMaxCriticalBands) t.boundary[t.boundaryCount++] = i;
    }
}

}  // namespace morvane
