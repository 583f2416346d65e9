// The working buffers of one audio frame, allocated once per run.
#pragma once
#include <cstdint>

#include "audio/audio_tables.h"

namespace morvane {

constexpr int kMaxFrameSamples = 1152;       // per channel (Layer II)
constexpr int kModel2HistorySamples = 1056;  // per channel

using SubbandBlock = double[3][12][kSubbands];  // part, sample, subband
using ScaleIndices = int32_t[3][kSubbands];     // part, subband

struct FrameBuffers {
    int16_t pcm[2][kMaxFrameSamples];  // channel 1 all zero in single-channel mode
    SubbandBlock sample[2];
    SubbandBlock jointSample;
    uint32_t code[2][3][12][kSubbands];
    ScaleIndices scaleIndex[2];
    ScaleIndices jointScaleIndex;
    int32_t selection[2][kSubbands];
    int32_t allocation[2][kSubbands];
    double smr[2][kSubbands];
    double maxScaleFactor[2][kSubbands];
    int16_t model2History[2][kModel2HistorySamples];
};

}  // namespace morvane
