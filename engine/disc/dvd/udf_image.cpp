#include "disc/dvd/dvd_output.h"

namespace morvane {

ImageLayout layOutImage(const std::vector<DvdFile>&) { return {}; }

}  // namespace morvane
