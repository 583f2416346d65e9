// The MPEG conversion job: input analysis, job start on a worker thread,
// engine initialisation and shutdown. One job state per process.
#pragma once
#include <cstdint>

#include "job/progress.h"

namespace morvane {

void engineInitialise();
void engineShutdown();

bool setInputFile(const char* path);
void setOutputFile(const char* path);
void selectPreset(int32_t type, int32_t tvStandard);
bool startConversion(unsigned long previewWindow, ProgressCallback callback, int32_t userValue);

// Waits up to timeoutMs for the worker thread to end; true when none runs.
bool waitForWorker(int32_t timeoutMs);

}  // namespace morvane
