// Progress of a disc job: each title's stages and then the authoring, each
// a run of 0..99 as a single conversion's stages are. The stage sink hears
// each stage from the job's announcements; the disc callback of
// MORVANE_MAKE_DISC, when the host passed one, is named them here.
#pragma once
#include <cstdint>

#include "morvane.h"

namespace morvane {

struct DiscProgress {
    MorvaneProgressCallback progress = nullptr;
    MorvaneDiscStageCallback stage = nullptr;
    int32_t userValue = 0;
    int32_t titleCount = 0;
    bool cancelled = false;  // the host answered false
};

DiscProgress& discProgress();

// Names the stage that starts to the disc callback: title 1..titleCount, or 0
// for the whole disc.
void announceDiscStage(int32_t title, const char* stage);
// Hands a value of the current stage to the host; false once it asked to cancel.
bool reportDiscProgress(int32_t percent);

}  // namespace morvane
