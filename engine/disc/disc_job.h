// The disc job: the MPEG job of every title on one worker thread, then the
// disc's authoring, with one progress and one clean-up for the whole disc.
#pragma once
#include "disc/disc_request.h"
#include "morvane.h"

namespace morvane {

// Checks and plans the job, then starts its worker; false (with a message
// posted) when it cannot start.
bool startDiscJob(const DiscRequest& request, MorvaneProgressCallback progress,
                  MorvaneDiscStageCallback stage, int32_t userValue);

}  // namespace morvane
