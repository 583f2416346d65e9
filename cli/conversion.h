// A conversion through the engine's facade: the MPEG job of an AVI file, or
// the transcoder's AVI from any video file, with its progress on standard
// error, Ctrl-C and the removal of what a job that did not succeed wrote.
#pragma once
#include <string>
#include <vector>

#include "job_monitor.h"
#include "morvane.h"
#include "options.h"
#include "progress_display.h"

namespace kavelo::cli {

// A fresh engine whose errors and warnings reach the job monitor (the tracing
// only with --verbose); null, said on standard error, when it cannot start.
MorvaneEngine* startEngine(const CliOptions& options);

// The progress display the options ask for: a bar on a terminal, lines otherwise.
ProgressDisplay makeDisplay(const CliOptions& options);

// Shows the events (after the job's end only the messages); returns how many
// were engine messages.
int show(ProgressDisplay& display, const std::vector<JobEvent>& events, bool jobEnded = false);

struct JobEnd {
    JobOutcome outcome;
    int messages;  // engine texts shown while it ran
};

// Shows the job's reports until it has ended.
JobEnd followJob(ProgressDisplay& display, bool quiet);
// followJob, then releases the engine, which waits for its worker.
JobEnd followToRelease(MorvaneEngine& engine, ProgressDisplay& display, bool quiet);

// Says how the job ended and returns the exit status.
int exitStatus(const JobEnd& end, const CliOptions& options, const std::string& output);

// Runs the conversion the options ask for; returns the exit status.
int runConversion(const CliOptions& options);

}  // namespace kavelo::cli
