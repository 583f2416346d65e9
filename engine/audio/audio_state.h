// Process-wide state of the audio encoder. Everything a run keeps lives in
// AudioRun, allocated zeroed at the start of the run and freed at its end, so
// each run codes exactly like the first.
#pragma once
#include <cstdint>
#include <memory>

#include "audio/audio_input.h"
#include "audio/filterbank.h"
#include "audio/frame_buffers.h"
#include "audio/frame_header.h"
#include "audio/frame_size.h"
#include "audio/psycho_model1.h"
#include "audio/psycho_model2.h"
#include "base/bitstream.h"

namespace morvane {

struct AudioRun {
    FrameParams params;
    SlotClock clock;
    int32_t samplingRate;  // Hz
    int32_t bitRate;       // kbit/s
    int32_t psychoacousticModel;
    bool verbose;
    AnalysisState analysis;
    Model1State model1;
    Model2State model2;
    FrameBuffers buffers;
    AudioInput input;
};

struct AudioEncoderState {
    BitstreamWriter writer;
    std::unique_ptr<AudioRun> run;
};

AudioEncoderState& audioEncoderState();

}  // namespace morvane
