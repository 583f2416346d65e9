// The polyphase analysis filterbank: 32 PCM samples in, one sample of each
// of the 32 subbands out.
#pragma once
#include <cstdint>

#include "audio/audio_tables.h"

namespace morvane {

struct AnalysisState {
    double history[2][512];  // per channel, newest block at the write offset
    int32_t offset[2];       // multiple of 32
    double matrix[kSubbands][64];
    bool matrixReady;
};

// Consumes the next 32 samples of channel ch (input order) and writes the 32
// subband samples. A zero-initialised state is a fresh run.
void analyseSubbands(AnalysisState& s, int ch, const int16_t* pcm, double out[kSubbands]);

}  // namespace morvane
