// Several inputs in one call of kavelo-convert: each converted in turn to its
// own default output, one line of progress per file, a summary at the end.
#pragma once
#include "options.h"

namespace kavelo::cli {

// Converts options.inputs one after the other; stops at Ctrl-C. Returns 0 when
// every file was converted, else the status of the first that was not.
int runBatch(const CliOptions& options);

}  // namespace kavelo::cli
