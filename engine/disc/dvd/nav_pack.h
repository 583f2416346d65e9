// Fills a navigation pack the DVD multiplexer left blank: the PCI and DSI
// general information and the search information of its video object unit.
#pragma once
#include <cstdint>
#include <span>

#include "disc/dvd/vob_scan.h"

namespace morvane {

// Byte offsets of the PCI and DSI data in a navigation pack (after each
// packet's header and sub-stream byte).
constexpr int32_t kPciData = 0x2D;
constexpr int32_t kDsiData = 0x407;

struct NavPlace {
    const TitleScan* title = nullptr;
    size_t vobu = 0;          // index in title->vobus
    int64_t firstSector = 0;  // the title's first sector within the title set's VOBs
    int32_t vobId = 1;
    int32_t cellId = 1;
    size_t cellFirst = 0, cellLast = 0;  // the units of the VOBU's cell, indices in title->vobus
};

void fillNavigationPack(uint8_t* sector, const NavPlace& place);

// The search entry from unit `from` of a cell to the one that holds the time
// `halfSeconds` half seconds later (negative: earlier): bit 31 set and the
// sector distance, or 0x3FFFFFFF when the cell has none there. A player leaves
// a cell only through its program chain, so no entry leads out of it.
uint32_t searchOffset(std::span<const Vobu> cell, size_t from, int32_t halfSeconds);

}  // namespace morvane
