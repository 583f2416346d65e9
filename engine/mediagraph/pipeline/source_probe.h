// Opens a source the way the conversion will decode it and learns its streams:
// the decoder is prerolled, so a file that merely exists does not pass.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "pipeline/frame_rate.h"

namespace kavelo::pipeline {

struct SourceFacts {
    bool hasVideo = false;
    bool hasAudio = false;
    int32_t width = 0;
    int32_t height = 0;
    FrameRate rate;           // constant rate the AVI is written at
    bool rateVaries = false;  // the source gave no constant rate; rate is the nearest standard one
    int32_t audioRate = 0;
    int32_t audioChannels = 0;
    int64_t durationNs = -1;  // -1 when the source does not say
};

enum class ProbeResult { Ok, CannotOpen, MissingPlugin, Stopped };

// stop (may be null) ends the probe early with Stopped.
ProbeResult probeSource(const std::string& path, SourceFacts& facts,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace kavelo::pipeline
