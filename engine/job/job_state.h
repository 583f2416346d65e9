// Process-wide state of the MPEG job: job control and the settings record.
// It lives in static storage that is never destroyed, so a worker thread that
// outlives engine shutdown can never touch freed state.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/job_info.h"
#include "base/progress.h"
#include "base/settings_record.h"
#include "base/source_call_table.h"

namespace morvane {

struct JobControl {
    ProgressCallback callback;
    int32_t userValue;
    unsigned long previewWindow;  // X11 window id; 0 = none
    std::atomic<bool> jobRunning;
    std::atomic<bool> workerAlive;  // the worker thread has not yet returned
    std::mutex mutex;
    std::condition_variable workerEnded;
};

struct JobState {
    JobControl control;
    SettingsRecord settings;
    JobInfo jobInfo;
    RunRecord runRecord;
    SourceCallTable callbackTable;
    int32_t stereo;  // engine default; the presets read it for audioMode
};

JobState& jobState();

}  // namespace morvane
