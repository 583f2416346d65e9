// The audio input: pulls PCM chunks from the source's readAudio, cuts
// encoder frames across chunk boundaries, reports progress, finds the end.
#pragma once
#include <cstdint>

#include "audio/frame_buffers.h"

namespace morvane {

constexpr int32_t kStagingBytes = 192000;

struct AudioInput {
    uint8_t staging[kStagingBytes];  // the chunk last returned by readAudio
    int32_t chunkBytes;
    int32_t readPosition;  // bytes
    int32_t frameCounter;  // source frame of the next readAudio call
    int32_t firstFrame;
    int32_t frameCount;
    bool isMp3;
    bool exhausted;                         // a fetch failed or found the end; no further calls
    int16_t samples[2 * kMaxFrameSamples];  // one frame, interleaved
};

// Begins a run from the encoding run's frame range; false when no chunk can
// be fetched.
bool StartAudioInput(AudioInput& in);

// Fills pcm with the next frame (Layer II: 1152 samples per channel; Layer I:
// 64 carried + 384 new). Returns the interleaved sample count, 0 at the end.
int32_t ReadAudioFrame(AudioInput& in, int16_t pcm[2][kMaxFrameSamples], int32_t channels,
                       int32_t layer);

}  // namespace morvane
