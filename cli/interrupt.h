// Stop signals: SIGINT, SIGTERM and SIGHUP alike ask the running job to stop;
// the job then removes what it began. Further signals wait for that clean-up
// rather than cutting it short. SIGPIPE is ignored: a closed pipe on standard
// error ends the display, never the job's clean-up.
#pragma once

namespace kavelo::cli {

constexpr int kExitCancelled = 130;

void installStopSignals();
bool stopRequested();

}  // namespace kavelo::cli
