// The SuperVCD scan-offset pass over a finished program file.
#pragma once
#include <cstdint>

#include "mux/stream_info.h"

namespace morvane {

// Fills the scan information blocks of the finished SuperVCD program file.
bool ComputeScanOffsets(const VideoStreamInfo& video);

// Sector address (minutes, seconds, sector in BCD, 75 sectors a second).
void sectorAddress(uint32_t sector, uint8_t out[3]);

}  // namespace morvane
