// Ctrl-C: the first SIGINT asks the running job to cancel, the second ends
// the program at once with status 130.
#pragma once

namespace kavelo::cli {

constexpr int kExitCancelled = 130;

void installInterruptHandler();
bool interruptRequested();

}  // namespace kavelo::cli
