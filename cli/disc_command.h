// kavelo-convert --disc: every input a title of one disc made by the engine's
// disc job, with the title and stage on the progress display.
#pragma once
#include "options.h"

namespace kavelo::cli {

// Runs the disc job the options ask for; returns the exit status.
int runDiscCommand(const CliOptions& options);

}  // namespace kavelo::cli
