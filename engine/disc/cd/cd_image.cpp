// Placeholder until VideoCD and SuperVCD images are written.
#include "disc/cd_authoring.h"
#include "job/progress.h"

namespace morvane {

void prepareCdTitle(SettingsRecord&, const DiscRequest&) {}

bool authorCdImage(const DiscRequest&, const std::vector<DiscTitle>&) {
    postMessage("VideoCD and SuperVCD images cannot be made yet.");
    return false;
}

}  // namespace morvane
