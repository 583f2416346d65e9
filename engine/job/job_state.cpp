#include "job/job_state.h"

namespace morvane {

JobState& jobState() {
    // Never freed: a worker that outlives engine shutdown keeps valid state.
    static JobState* state = new JobState{};
    return *state;
}

}  // namespace morvane
