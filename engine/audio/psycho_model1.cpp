/*
 * Computes a signal-to-mask ratio per channel and subband from a windowed FFT. Each call stores a
 * frame in a per-channel ring, picks tonal and noise maskers from the power spectrum, drops the
 * inaudible or crowded ones, adds the masking of the rest to the threshold in quiet, and sets the
 * lowest threshold in each subband against the signal level there. The ring, its offset and the
 * tables persist in Model1State, so one state serves one run and its frames must arrive in order.
 */
#include "audio/psycho_model1.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {
namespace {

constexpr int kMaxLines = kMaxFftSize / 2 + 1;
constexpr double kClearedPower = -200.0;

struct Component {
    int32_t line;
    double power;  // dB
};

struct Components {
    Component tonal[kMaxLines];
    int32_t tonalCount;
    Component noise[kMaxCriticalBands];
    int32_t noiseCount;
};

struct Layout {
    int32_t fftSize, bufferSize, frameSamples, readStart;
};

// Each ring holds a frame plus 256 older samples. As readStart is bufferSize - 192 in both layers
// (640 - 448 and 1408 - 1216), the FFT input begins 192 samples before the new frame.
Layout layoutOf(int32_t layer) {
    return layer == 1 ? Layout{512, 640, 384, 448} : Layout{1024, 1408, 1152, 1216};
}

// Runs once per state, so layer, sampling index and bit rate are taken from the first call; later
// changes to them do not reach the tables.
void startRun(Model1State& s, const Model1Params& p) {
    Model1Tables& t = s.tables;
    buildModel1Tables(t, p.layer, p.samplingIndex);
    if (p.bitRatePerChannel >= 96)
        for (int32_t i = 0; i < t.count; ++i) t.entry[i].quiet -= 12;
    int32_t e = 0;
    for (int32_t line = 0; line <= t.fftSize / 2; ++line) {
        while (e + 1 < t.count && t.entry[e + 1].line <= line) ++e;
        s.entryOfLine[line] = e;
    }
    makeFftPlan(s.fft, t.fftSize);
    // The mean square of a Hann window is 3/8, so sqrt(8/3) restores the signal power the window
    // takes away; dividing by fftSize normalises the transform.
    const double scale = std::sqrt(8.0 / 3.0) * 0.5 / t.fftSize;
    for (int32_t i = 0; i < t.fftSize; ++i)
        s.window[i] = scale * (1 - std::cos(2 * M_PI * i / t.fftSize));
    std::fill_n(&s.buffer[0][0], 2 * 1408, 0.0);
    s.offset[0] = s.offset[1] = 256;
    s.ready = true;
}

// Stores the frame in the channel's ring and returns the power spectrum in dB.
void powerSpectrum(Model1State& s, int32_t ch, const int16_t* pcm, const Layout& l,
                   double power[kMaxLines]) {
    double* ring = s.buffer[ch];
    int32_t& offset = s.offset[ch];
    for (int32_t i = 0; i < l.frameSamples; ++i)
        ring[(offset + i) % l.bufferSize] = pcm[i] / 32768.0;
    double windowed[kMaxFftSize], re[kMaxLines], im[kMaxLines];
    for (int32_t i = 0; i < l.fftSize; ++i)
        windowed[i] = ring[(offset + l.readStart + i) % l.bufferSize] * s.window[i];
    // Advances only after the window is read, because readStart counts from the start of the frame
    // just stored.
    offset = (offset + l.frameSamples) % l.bufferSize;
    fftReal(s.fft, windowed, re, im);
    for (int32_t k = 0; k <= l.fftSize / 2; ++k) {
        const double energy = std::max(re[k] * re[k] + im[k] * im[k], 1e-20);
        power[k] = 10 * std::log10(energy) + 90.309;
    }
}

int32_t tonalReach(int32_t k) { return k < 63 ? 2 : k < 127 ? 3 : k < 255 ? 6 : 12; }

double powerSum(double a, double b) {
    return 10 * std::log10(std::pow(10.0, a / 10) + std::pow(10.0, b / 10));
}

// Marks tonal components, then clears their neighbourhoods for the noise search.
void findTonal(double power[kMaxLines], int32_t fftSize, bool tonalLine[kMaxLines], Components& c) {
    // Keeps k plus its reach inside the spectrum: 500 + 12 = 512 for the long FFT and 250 + 6 =
    // 256 for the short one.
    const int32_t last = fftSize == 1024 ? 500 : 250;
    c.tonalCount = 0;
    for (int32_t k = 3; k <= last; ++k) {
        // With two equal neighbouring lines only the lower one passes. The 7 dB test below starts
        // at distance 2, so the direct neighbours may be close in level; their power is added to
        // the component instead.
        if (!(power[k] > power[k - 1] && power[k] >= power[k + 1])) continue;
        bool tonal = true;
        for (int32_t j = 2; j <= tonalReach(k) && tonal; ++j)
            tonal = power[k] - power[k + j] >= 7 && power[k] - power[k - j] >= 7;
        if (!tonal) continue;
        tonalLine[k] = true;
        c.tonal[c.tonalCount++] = {k, powerSum(powerSum(power[k - 1], power[k]), power[k + 1])};
    }
    // A separate pass, because clearing during the search would change the levels that later peaks
    // are compared with.
    for (int32_t n = 0; n < c.tonalCount; ++n) {
        const int32_t k = c.tonal[n].line, d = tonalReach(k);
        for (int32_t j = std::max(k - d, 0); j <= std::min(k + d, fftSize / 2); ++j)
            power[j] = kClearedPower;
    }
}

// One non-tonal component per critical band, at the band's power-weighted mean line.
void findNoise(const Model1Tables& t, const double power[kMaxLines],
               const bool tonalLine[kMaxLines], Components& c) {
    c.noiseCount = 0;
    for (int32_t b = 0; b < t.boundaryCount; ++b) {
        const int32_t lo = t.entry[t.boundary[b]].line;
        const int32_t hi =
            b + 1 < t.boundaryCount ? t.entry[t.boundary[b + 1]].line : t.fftSize / 2;
        double sum = 0, weighted = 0;
        for (int32_t k = lo; k < hi; ++k) {
            if (power[k] <= kClearedPower) continue;
            const double e = std::pow(10.0, power[k] / 10);
            sum += e;
            weighted += k * e;
        }
        // A band with no power left gets its middle line and kClearedPower, which decimate then
        // drops as inaudible.
        int32_t line = sum > 0 ? int32_t(std::lround(weighted / sum)) : (lo + hi - 1) / 2;
        // Moves the noise component off a tonal line: up if that stays in the band and is not
        // tonal, otherwise down.
        if (tonalLine[line]) line += (line + 1 < hi && !tonalLine[line + 1]) ? 1 : -1;
        c.noise[c.noiseCount++] = {line, sum > 0 ? 10 * std::log10(sum) : kClearedPower};
    }
}

// Drops maskers below the threshold in quiet and the weaker of two tonal
// maskers closer than 0.5 Bark.
void decimate(const Model1State& s, Components& c) {
    auto entryOf = [&](const Component& m) { return s.tables.entry[s.entryOfLine[m.line]]; };
    auto audible = [&](const Component& m) { return m.power >= entryOf(m).quiet; };
    int32_t kept = 0;
    for (int32_t n = 0; n < c.tonalCount; ++n) {
        const Component& m = c.tonal[n];
        if (!audible(m)) continue;
        // findTonal lists components by rising line, so comparing with the last one kept is
        // enough. Maskers at 3.0 Bark with 60 dB and 3.4 Bark with 65 dB leave the second, and the
        // next candidate is measured from 3.4.
        if (kept > 0 && entryOf(m).bark - entryOf(c.tonal[kept - 1]).bark < 0.5) {
            if (m.power > c.tonal[kept - 1].power) c.tonal[kept - 1] = m;
            continue;
        }
        c.tonal[kept++] = m;
    }
    c.tonalCount = kept;
    kept = 0;
    for (int32_t n = 0; n < c.noiseCount; ++n)
        if (audible(c.noise[n])) c.noise[kept++] = c.noise[n];
    c.noiseCount = kept;
}

// Attenuation in dB at distance dz (maskee minus masker, in Bark) for a masker of x dB. The pieces
// meet at -1, 0 and 1. Masking falls more slowly upwards for loud maskers: at x = 60, dz = 2 gives
// -25 dB and dz = -2 gives -47 dB.
double maskingFunction(double dz, double x) {
    if (dz < -1) return 17 * (dz + 1) - (0.4 * x + 6);
    if (dz < 0) return (0.4 * x + 6) * dz;
    if (dz < 1) return -17 * dz;
    return -(dz - 1) * (17 - 0.15 * x) - 17;
}

double maskingSum(const Model1State& s, double z, const Component* m, int32_t count, bool tonal) {
    double sum = 0;
    for (int32_t n = 0; n < count; ++n) {
        const double zm = s.tables.entry[s.entryOfLine[m[n].line]].bark;
        const double dz = z - zm;
        if (dz < -3 || dz >= 8) continue;
        // Noise masks more strongly than a tone: at 10 Bark the offsets are -3.775 dB and -8.775
        // dB.
        const double index = tonal ? -(0.275 * zm + 6.025) : -(0.175 * zm + 2.025);
        sum += std::pow(10.0, (m[n].power + index + maskingFunction(dz, m[n].power)) / 10);
    }
    return sum;
}

// Smallest global masking threshold among the entries of each subband.
void minimumThresholds(const Model1State& s, const Components& c, double minimum[kSubbands]) {
    const Model1Tables& t = s.tables;
    const int32_t linesPerSubband = t.fftSize / 64;
    std::fill_n(minimum, kSubbands, std::numeric_limits<double>::infinity());
    double global = 0;
    for (int32_t i = 0; i < t.count; ++i) {
        const double z = t.entry[i].bark;
        // Contributions add as energies, not in dB. The quiet term is above zero, so the logarithm
        // is defined even without maskers.
        const double sum = std::pow(10.0, t.entry[i].quiet / 10) +
                           maskingSum(s, z, c.tonal, c.tonalCount, true) +
                           maskingSum(s, z, c.noise, c.noiseCount, false);
        global = 10 * std::log10(sum);
        double& m = minimum[std::min(t.entry[i].line / linesPerSubband, kSubbands - 1)];
        m = std::min(m, global);
    }
    for (int32_t n = 0; n < kSubbands; ++n)
        if (std::isinf(minimum[n])) minimum[n] = global;  // beyond the table: its last value
}

}  // namespace

void psychoModel1(Model1State& s, const int16_t* const pcm[2],
                  const double maxScaleFactor[2][kSubbands], double smr[2][kSubbands],
                  const Model1Params& p) {
    if (!s.ready) startRun(s, p);
    const Layout l = layoutOf(p.layer);
    const int32_t linesPerSubband = l.fftSize / 64;
    for (int32_t ch = 0; ch < p.channels; ++ch) {
        double power[kMaxLines];
        powerSpectrum(s, ch, pcm[ch], l, power);
        // Must be taken before findTonal, which overwrites the lines around each tonal peak.
        double peak[kSubbands];
        for (int32_t n = 0; n < kSubbands; ++n)
            peak[n] =
                *std::max_element(power + n * linesPerSubband, power + (n + 1) * linesPerSubband);
        bool tonalLine[kMaxLines] = {};
        Components c;
        findTonal(power, l.fftSize, tonalLine, c);
        findNoise(s.tables, power, tonalLine, c);
        decimate(s, c);
        double minimum[kSubbands];
        minimumThresholds(s, c, minimum);
        for (int32_t n = 0; n < p.subbandLimit; ++n) {
            // The scale factor can raise the level where the FFT shows less than the subband
            // samples hold. A factor of 1.0 counts as 90.309 - 10 = 80.309 dB.
            const double level =
                std::max(peak[n], 20 * std::log10(maxScaleFactor[ch][n] * 32768) - 10);
            smr[ch][n] = level - minimum[n];
        }
    }
}

}  // namespace morvane
