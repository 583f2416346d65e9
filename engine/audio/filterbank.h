// The polyphase analysis filterbank: 32 PCM samples in, one sample of each
// of the 32 subbands out.
#pragma once
#include <cstdint>

#include "audio/audio_tables.h"

namespace morvane {

struct AnalysisState {
    double history[2][512];  // per channel, newest block at the write offset
    int32_t offset[2];       // multiple of 32
    // The analysis matrix M[sb][i] = cos((2sb + 1)(16 - i) pi / 64), rounded
    // to nine decimals, folded by its symmetries: column i equals column
    // 32 - i (i = 0..32) and is minus column 96 - i (i = 33..63), so the 17
    // columns 0..16 and the 15 columns 33..47 carry it. Stored [column][sb].
    double folded[32][kSubbands];
    bool matrixReady;
};

// Consumes the next 32 samples of channel ch (input order) and writes the 32
// subband samples. A zero-initialised state is a fresh run.
void analyseSubbands(AnalysisState& s, int ch, const int16_t* pcm, double out[kSubbands]);

}  // namespace morvane
