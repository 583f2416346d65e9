// Coding of one audio frame into the writer, per layer.
#pragma once
#include <cstdint>

#include "audio/audio_state.h"

namespace morvane {

// Both code the PCM frame in run.buffers into exactly `budget` bits (more
// only when the fixed fields alone exceed it).
void codeLayer2Frame(AudioRun& run, BitstreamWriter& w, int32_t budget);
void codeLayer1Frame(AudioRun& run, BitstreamWriter& w, int32_t budget);

// Shared steps: filterbank over `blocks` blocks of 32 samples per channel
// (Layer I: 12, Layer II: 36), and the SMR of the chosen model.
void analyseFrame(AudioRun& run, int32_t blocks);
void computeSmr(AudioRun& run);
// Writes the header, the CRC word when protected, and zero stuffing.
void writeHeaderAndCrc(BitstreamWriter& w, const AudioFrameHeader& h, uint32_t crc);
void writeStuffing(BitstreamWriter& w, int32_t bits);

}  // namespace morvane
