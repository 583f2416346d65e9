// Psychoacoustic model 1: signal-to-mask ratios from tonal and non-tonal
// maskers on a subsampled frequency scale.
#pragma once
#include <cstdint>

#include "audio/audio_tables.h"
#include "audio/fft.h"

namespace morvane {

constexpr int kMaxModel1Entries = 134;
constexpr int kMaxCriticalBands = 32;

struct Model1Entry {
    int32_t line;  // FFT line
    double bark;   // critical band rate, 3 decimals
    double quiet;  // threshold in quiet in dB, 2 decimals
};

struct Model1Tables {
    int32_t fftSize;  // 512 (Layer I) or 1024 (Layer II)
    int32_t count;
    Model1Entry entry[kMaxModel1Entries];
    int32_t boundaryCount;  // critical-band boundaries: first entries of each band
    int32_t boundary[kMaxCriticalBands];
};

// The frequency and critical-band tables of a layer and sampling header index
// (0 = 44.1 kHz, 1 = 48 kHz, 2 = 32 kHz).
void buildModel1Tables(Model1Tables& t, int32_t layer, int32_t samplingIndex);

struct Model1Params {
    int32_t layer;
    int32_t channels;
    int32_t subbandLimit;
    int32_t samplingIndex;
    int32_t bitRatePerChannel;  // kbit/s
};

struct Model1State {
    bool ready;
    Model1Tables tables;
    int32_t entryOfLine[kMaxFftSize / 2 + 1];
    FftPlan fft;
    double window[kMaxFftSize];
    double buffer[2][1408];  // samples / 32768
    int32_t offset[2];
};

// pcm[ch] holds this frame's samples (1152 for Layer II, 384 for Layer I).
// Fills smr[ch][sb] for every channel and subbands below the limit.
// A zero-initialised state is a fresh run.
void psychoModel1(Model1State& s, const int16_t* const pcm[2],
                  const double maxScaleFactor[2][kSubbands], double smr[2][kSubbands],
                  const Model1Params& p);

}  // namespace morvane
