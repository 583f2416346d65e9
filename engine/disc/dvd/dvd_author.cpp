#include "disc/dvd_authoring.h"
#include "job/progress.h"

namespace morvane {

bool authorDvd(const DiscRequest&, const std::vector<DiscTitle>&) {
    postMessage("DVD authoring is not available yet.");
    return false;
}

}  // namespace morvane
