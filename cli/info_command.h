// kavelo-convert --info FILE: the engine's media-information report.
#pragma once
#include "options.h"

namespace kavelo::cli {

// Prints the report of options.input to standard output and returns 0, or
// prints why there is none to standard error and returns 2.
int printMediaInfo(const CliOptions& options);

}  // namespace kavelo::cli
