// The run context: the state of the encoding run that every stage reads and
// writes. It is process-wide, so one run at a time; the job fills it and
// drives the stages in order.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/job_info.h"
#include "base/settings_record.h"
#include "base/source_call_table.h"

namespace morvane {

// The run's file names: the output's name with room for a unique suffix.
constexpr int kWorkingPathBytes = kPathBytes + 32;

// How the stages that run side by side meet; the job installs them. Unset,
// no stage runs beside another.
struct StageHooks {
    // The video stage has read this many frames from the run's start.
    void (*videoFramesRead)(int32_t frames) = nullptr;
    // The run's frame count once frame `done` may be read (see videoFrameCountBeyond).
    int32_t (*frameCountBeyond)(int32_t done) = nullptr;
};

struct EncodingRun {
    SettingsRecord params;  // working parameters, loaded from the SettingsRecord
    const SourceCallTable* callbacks;
    RunRecord* record;
    int32_t startFrame;
    std::atomic<int32_t> frameCount;  // pictures to encode; lowered when the source ends early
    int32_t videoPresent, audioPresent;
    int32_t horizontalSize, verticalSize;  // coded picture size
    int32_t sampleRate, stereo, bitsPerSample;
    char programFileName[kWorkingPathBytes];
    char videoStreamFileName[kWorkingPathBytes];
    char audioStreamFileName[kWorkingPathBytes];
    char secondAudioStreamFileName[kWorkingPathBytes];
    char programExtension[8];
    std::atomic<bool> running;
    std::atomic<bool> cancelRequested;
    std::atomic<bool> writeError;  // set by a failed or short write of any stage
    std::atomic<bool> readError;   // a source frame could not be read
    bool success;
    StageHooks hooks;
};

EncodingRun& encodingRun();

// PCM audio ends at the video's last frame, which an early end of the video
// source lowers. Frames the video stage has read so far, from the run's start:
void noteVideoFramesRead(int32_t frames);
// The run's frame count, once the video stage has read more than `done`
// frames or ended: the audio may then read frame `done`. At once when no
// video stage runs beside.
int32_t videoFrameCountBeyond(int32_t done);

}  // namespace morvane
