#include "audio/psycho_model2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/progress.h"

namespace morvane {
namespace {

constexpr double kInitialThreshold = 60802371420160.0;

struct Spectrum {
    double re[kSpectrumLines];
    double im[kSpectrumLines];
    double energy[kSpectrumLines];
    double threshold[kSpectrumLines];
};

void startRun(Model2State& s, int32_t layer, int32_t samplingRate) {
    buildModel2Tables(s.tables, layer, samplingRate);
    postDiagnostic("   absthr[][] sampling frequency index: %d.", s.tables.samplingIndex);
    makeFftPlan(s.fft, 1024);
    s.ageNew = 0;
    s.ageOld = 1;
    s.ageOldest = 0;
    for (int ch = 0; ch < 2; ++ch) {
        for (int age = 0; age < 2; ++age) {
            std::fill_n(s.magnitude[ch][age], kSpectrumLines, 0.0);
            std::fill_n(s.phaseRe[ch][age], kSpectrumLines, 1.0);
            std::fill_n(s.phaseIm[ch][age], kSpectrumLines, 0.0);
        }
        std::fill_n(s.previousThreshold[ch], kSpectrumLines, kInitialThreshold);
    }
    s.ready = true;
}

// Shifts the history, appends new samples, windows and transforms.
const int16_t* transform(Model2State& s, const int16_t* pcm, int16_t* history, Spectrum& sp) {
    // The history must hold span samples. Only its first 1024 are windowed, so in Layer II the
    // newest 32 wait for the next pass. The returned pointer is where that pass continues reading.
    const Model2Tables& t = s.tables;
    std::memmove(history, history + t.flush, sizeof(int16_t) * t.kept);
    const int32_t fresh = t.span - t.kept;
    std::memcpy(history + t.kept, pcm, sizeof(int16_t) * fresh);
    double windowed[1024];
    for (int i = 0; i < 1024; ++i) windowed[i] = history[i] * t.window[i];
    fftReal(s.fft, windowed, sp.re, sp.im);
    for (int i = 0; i < kSpectrumLines; ++i)
        sp.energy[i] = sp.re[i] * sp.re[i] + sp.im[i] * sp.im[i];
    return pcm + fresh;
}

// Two slots are enough for three ages: the new spectrum goes into the slot of the oldest, so
// ageOldest equals ageNew.
void advanceAges(Model2State& s) {
    s.ageNew = 1 - s.ageNew;
    s.ageOld = 1 - s.ageOld;
    s.ageOldest = s.ageNew;
}

// Unpredictability of each line against its prediction from the two
// previous spectra; stores this spectrum as the newest.
void unpredictability(Model2State& s, int32_t ch, const Spectrum& sp, double c[kSpectrumLines]) {
    const int nw = s.ageNew, od = s.ageOld, os = s.ageOldest;
    for (int i = 0; i < kSpectrumLines; ++i) {
        // Both slots have to be read before the stores below, which overwrite the oldest values.
        // Magnitude is extrapolated linearly: 8 then 10 predicts 12.
        const double rOld = s.magnitude[ch][od][i], rOldest = s.magnitude[ch][os][i];
        const double predicted = 2 * rOld - rOldest;
        // Phase 2 phi(old) - phi(oldest) as unit phasors: u_old^2 * conj(u_oldest).
        const double ur = s.phaseRe[ch][od][i], ui = s.phaseIm[ch][od][i];
        const double sr = ur * ur - ui * ui, si = 2 * ur * ui;
        const double vr = s.phaseRe[ch][os][i], vi = s.phaseIm[ch][os][i];
        const double pr = predicted * (sr * vr + si * vi), pi = predicted * (si * vr - sr * vi);

        const double r = std::sqrt(sp.energy[i]);
        s.magnitude[ch][nw][i] = r;
        s.phaseRe[ch][nw][i] = r > 0 ? sp.re[i] / r : 1.0;
        s.phaseIm[ch][nw][i] = r > 0 ? sp.im[i] / r : 0.0;
        // The predicted magnitude can be negative (2 * 3 - 10 = -4), hence fabs. The distance
        // between two vectors cannot exceed the sum of their lengths, so c stays within 0 to 1.
        // With a cleared history the prediction is 0 and any non-zero line rates 1.
        const double denominator = r + std::fabs(predicted);
        const double dr = sp.re[i] - pr, di = sp.im[i] - pi;
        c[i] = denominator != 0 ? std::sqrt(dr * dr + di * di) / denominator : 0;
    }
}

// 10^(-snr / 10) of partition b at tonality weight ct / ecb; the values
// that do not depend on the frame come from the tables.
double maskingFactor(const Model2Tables& t, int b, double weight) {
    // The exact comparisons below are sound: clamp returns the bound itself, and the max in
    // model2Snr returns minimumSnr unchanged when it wins.
    const double cb = std::clamp(weight, 0.05, 0.5);
    if (cb == 0.05) return t.floorFactor[b];
    if (cb == 0.5) return t.ceilingFactor[b];
    const double snr = model2Snr(t, b, cb);
    return snr == t.minimumSnr[b] ? t.minimumFactor[b] : model2Factor(snr);
}

// Noise threshold of every line from the spread partition energies.
void thresholds(const Model2Tables& t, Spectrum& sp, const double c[kSpectrumLines]) {
    double e[kMaxPartitions] = {}, weighted[kMaxPartitions] = {}, nb[kMaxPartitions];
    for (int i = 0; i < kSpectrumLines; ++i) {
        e[t.partitionOf[i]] += sp.energy[i];
        weighted[t.partitionOf[i]] += sp.energy[i] * c[i];
    }
    for (int b = 0; b < t.partitions; ++b) {
        double ecb = 0, ct = 0;
        for (int j = t.spreadFirst[b]; j < t.spreadEnd[b]; ++j) {
            const double spread = t.spreading[b][j];
            if (spread == 0) continue;
            ecb += spread * e[j];
            ct += spread * weighted[j];
        }
        // Dividing by norm undoes the gain of the spreading sum, and dividing by the line count
        // shares the partition's threshold among its lines.
        const double divisor = t.norm[b] * t.partitionLines[b];
        nb[b] = (ecb != 0 && divisor != 0) ? ecb * maskingFactor(t, b, ct / ecb) / divisor : 0;
    }
    for (int i = 0; i < kSpectrumLines; ++i)
        sp.threshold[i] = std::max(nb[t.partitionOf[i]], t.absoluteThreshold[i]);
}

// Pre-echo control of Layer I: limits the rise against the previous frame.
void limitPreEcho(double previous[kSpectrumLines], Spectrum& sp) {
    // After a threshold of 100 the limit is 3200, so a jump to 10000 is held at 3200. The next
    // limit comes from the unclamped 10000, so the hold does not build up over frames. The factor
    // 0.00316 bounds the reduction to about 25 dB.
    for (int i = 0; i < kSpectrumLines; ++i) {
        const double unclamped = sp.threshold[i];
        sp.threshold[i] = std::max(std::min(unclamped, previous[i]), unclamped * 0.00316);
        previous[i] = 32 * unclamped;
    }
}

double subbandSmr(const Spectrum& sp, int n) {
    double energy = 0, thresholdSum = 0, thresholdMin = std::numeric_limits<double>::max();
    for (int i = 16 * n; i <= 16 * n + 16; ++i) {
        energy += sp.energy[i];
        thresholdSum += sp.threshold[i];
        thresholdMin = std::min(thresholdMin, sp.threshold[i]);
    }
    if (n <= 12) return 10 * std::log10(energy / (17 * thresholdMin));
    return 4.342944819 * std::log(energy / thresholdSum);
}

}  // namespace

void psychoModel2(Model2State& s, const int16_t* pcm, int16_t* history, int32_t ch, int32_t layer,
                  double smr[kSubbands], int32_t samplingRate) {
    if (!s.ready) startRun(s, layer, samplingRate);
    Spectrum sp;
    double c[kSpectrumLines];
    const int passes = layer == 1 ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        pcm = transform(s, pcm, history, sp);
        if (layer != 1 || ch == 0) advanceAges(s);
        unpredictability(s, ch, sp, c);
        thresholds(s.tables, sp, c);
        if (layer == 1) limitPreEcho(s.previousThreshold[ch], sp);
        for (int n = 0; n < kSubbands; ++n) {
            const double value = subbandSmr(sp, n);
            // Layer II keeps the more demanding of its two passes.
            smr[n] = pass == 0 ? value : std::max(smr[n], value);
        }
    }
}

}  // namespace morvane
