// The name an AVI stream carries in its 'strn' chunk.
#pragma once
#include <cstdint>
#include <string>

#include "AVILib/File64.h"

namespace morvane {

// The name of the first stream of type fccType ("vids", "auds"), at most 63
// bytes; "" when that stream has no name or the header cannot be read.
std::string aviStreamName(const File64& file, uint32_t fccType);

}  // namespace morvane
