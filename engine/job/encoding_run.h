// The encoding run: set-up, file naming, settings checks and the stage order
// video -> audio -> multiplex. Its state is process-wide; one run at a time.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "AVILib/source_call_table.h"
#include "job/job_info.h"
#include "job/settings_record.h"

namespace morvane {

constexpr int32_t kRunSucceeded = 3;
constexpr int32_t kRunFailed = 2;
// The run's file names: the output's name with room for a unique suffix.
constexpr int kWorkingPathBytes = kPathBytes + 32;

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
};

EncodingRun& encodingRun();

// Run entry: kRunSucceeded or kRunFailed.
int32_t runEncoding(const SourceCallTable* callbacks, RunRecord* record);

// Checks on a SettingsRecord; true when every rule holds. Otherwise *why (when
// given) names the first rule that failed and its limit.
bool checkVideoSettings(const SettingsRecord& s, int32_t horizontalSize, int32_t verticalSize,
                        std::string* why = nullptr);
bool checkAudioSettings(const SettingsRecord& s, std::string* why = nullptr);
bool checkProfileAndLevel(const SettingsRecord& s, int32_t horizontalSize, int32_t verticalSize,
                          std::string* why = nullptr);

}  // namespace morvane
