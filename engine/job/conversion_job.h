// The MPEG conversion job: input analysis, job start on a worker thread,
// engine initialisation and shutdown. One job state per process.
#pragma once
#include <cstdint>

#include "base/progress.h"

namespace morvane {

void engineInitialise();
void engineShutdown();

bool setInputFile(const char* path);
void setOutputFile(const char* path);
void selectPreset(int32_t type, int32_t tvStandard);
bool startConversion(unsigned long previewWindow, ProgressCallback callback, int32_t userValue);

// Waits up to timeoutMs for the worker thread to end; true when none runs.
bool waitForWorker(int32_t timeoutMs);

// A job of several conversions (a disc) holds the worker slot for its whole
// run, so that shutdown waits for it and no other job starts meanwhile.
bool claimWorker();
void releaseWorker();
// Analyses input and runs its conversion into output on the calling thread,
// with the settings selected; for the holder of the worker slot. Returns
// kRunSucceeded or kRunFailed; the callback gets the job's usual calls.
int32_t convertOnThisThread(const char* input, const char* output, ProgressCallback callback,
                            int32_t userValue);

}  // namespace morvane
