// Psychoacoustic model 2: signal-to-mask ratios from the unpredictability of
// the spectrum, per channel and subband.
#pragma once
#include <cstdint>

#include "audio/audio_tables.h"
#include "audio/fft.h"

namespace morvane {

constexpr int kSpectrumLines = 513;
constexpr int kMaxPartitions = 128;

struct Model2Tables {
    int32_t samplingIndex;  // 0 = 32 kHz, 1 = 44.1 kHz, 2 = 48 kHz (threshold table order)
    int32_t flush, span, kept;
    double window[1024];
    double absoluteThreshold[kSpectrumLines];
    int32_t partitionOf[kSpectrumLines];
    int32_t partitions;
    double partitionBark[kMaxPartitions];
    int32_t partitionLines[kMaxPartitions];
    double tmn[kMaxPartitions];
    double minimumSnr[kMaxPartitions];  // bmax of the partition's Bark
    double norm[kMaxPartitions];
    double spreading[kMaxPartitions][kMaxPartitions];  // [maskee][masker]
    // The non-zero maskers of each maskee: spreadFirst up to before spreadEnd.
    int32_t spreadFirst[kMaxPartitions];
    int32_t spreadEnd[kMaxPartitions];
    // 10^(-snr / 10) where it does not depend on the frame: at the smallest
    // and largest tonality weight (cb clamped) and at the minimum SNR.
    double floorFactor[kMaxPartitions];
    double ceilingFactor[kMaxPartitions];
    double minimumFactor[kMaxPartitions];
};

// The SNR of partition b at tonality weight cb (0.05 ... 0.5), and its masking factor.
double model2Snr(const Model2Tables& t, int b, double cb);
double model2Factor(double snr);

struct Model2State {
    bool ready;
    int32_t ageNew, ageOld, ageOldest;
    FftPlan fft;
    Model2Tables tables;
    double magnitude[2][2][kSpectrumLines];  // channel, age, line
    double phaseRe[2][2][kSpectrumLines];    // unit phasor of the line's phase
    double phaseIm[2][2][kSpectrumLines];
    double previousThreshold[2][kSpectrumLines];
};

// Threshold-in-quiet energy of spectrum line i at a sampling rate in Hz.
double model2AbsoluteThreshold(int32_t line, int32_t samplingRate);

// Fills smr[32] for channel ch from this frame's PCM (Layer II: 1152
// samples, Layer I: 448) and the channel's history of 1056 samples.
// A zero-initialised state is a fresh run.
void psychoModel2(Model2State& s, const int16_t* pcm, int16_t* history, int32_t ch, int32_t layer,
                  double smr[kSubbands], int32_t samplingRate);

}  // namespace morvane

namespace morvane {

// The run's tables for a layer and sampling rate (32000, 44100 or 48000 Hz).
void buildModel2Tables(Model2Tables& t, int32_t layer, int32_t samplingRate);

}  // namespace morvane
