// Spreads a film's tracks over as many CDs as it needs: a track that does
// not fit the rest of a disc is cut at the last GOP that fits, and the rest
// of it starts the next disc.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disc/cd/track_source.h"
#include "disc/cd/vcd_files.h"

namespace morvane::disc {

constexpr uint32_t kCd74Sectors = 74 * 60 * 75;
constexpr uint32_t kCd80Sectors = 80 * 60 * 75;

using CdDiscTracks = std::vector<CdTrackSource>;

// The discs in order; false with error set when even one GOP cannot be put
// on an empty disc of discSectors.
bool planCdDiscs(CdFormat format, const std::vector<CdTrackSource>& titles, uint32_t discSectors,
                 std::vector<CdDiscTracks>& discs, std::string& error);

}  // namespace morvane::disc
