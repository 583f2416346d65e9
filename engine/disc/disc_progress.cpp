/*
 * Keeps one progress record for the whole process and passes stages and percentages on to the
 * host's callbacks where those are set.
 */
#include "disc/disc_progress.h"

namespace morvane {

DiscProgress& discProgress() {
    static DiscProgress state;
    return state;
}

void announceDiscStage(int32_t title, const char* stage) {
    const DiscProgress& p = discProgress();
    if (p.stage) p.stage(title, p.titleCount, stage, p.userValue);
}

bool reportDiscProgress(int32_t percent) {
    DiscProgress& p = discProgress();
    if (percent > 99) percent = 99;
    // A later true answer leaves cancelled set.
    if (p.progress && !p.progress(percent, p.userValue)) p.cancelled = true;
    return !p.cancelled;
}

}  // namespace morvane
