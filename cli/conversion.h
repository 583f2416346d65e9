// A conversion through the engine's facade: the MPEG job of an AVI file, or
// the transcoder's AVI from any video file, with its progress on standard
// error, Ctrl-C and the removal of what a job that did not succeed wrote.
#pragma once
#include "morvane.h"
#include "options.h"

namespace kavelo::cli {

// A fresh engine whose errors and warnings reach the job monitor (the tracing
// only with --verbose); null, said on standard error, when it cannot start.
MorvaneEngine* startEngine(const CliOptions& options);

// Runs the conversion the options ask for; returns the exit status.
int runConversion(const CliOptions& options);

}  // namespace kavelo::cli
