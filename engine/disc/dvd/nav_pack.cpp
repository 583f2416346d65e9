#include "disc/dvd/nav_pack.h"

#include <algorithm>
#include <cstring>

#include "disc/dvd/dvd_time.h"

namespace morvane {
namespace {

// No unit there; as the next unit: the end of the cell.
constexpr uint32_t kNoVobu = 0x3FFFFFFF;
constexpr uint32_t kVobuExists = 0x80000000;
// The forward steps in half seconds, in their order in the search information.
constexpr int32_t kSteps[19] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10,
                                9,   8,   7,  6,  5,  4,  3,  2,  1};

uint32_t distance(std::span<const Vobu> vobus, size_t from, size_t to) {
    const int64_t d = vobus[to].start - vobus[from].start;
    return kVobuExists | static_cast<uint32_t>(d < 0 ? -d : d);
}

void put32(uint8_t* p, uint32_t v) { putBigEndian(p, v, 4); }

void fillPci(uint8_t* pci, const NavPlace& at, const Vobu& v, uint32_t lbn) {
    std::memset(pci, 0, 979);
    put32(pci + 0x00, lbn);
    put32(pci + 0x0C, static_cast<uint32_t>(v.startPts));
    put32(pci + 0x10, static_cast<uint32_t>(v.endPts));
    put32(pci + 0x14, v.sequenceEnd ? static_cast<uint32_t>(v.endPts) : 0);
    putDvdTime(pci + 0x18, v.startPts - at.title->vobus[at.cellFirst].startPts, at.title->pal);
}

// vobus: the units of one cell; i: the unit's index there.
void fillSearch(uint8_t* sri, std::span<const Vobu> vobus, size_t i) {
    const size_t n = vobus.size();
    const uint32_t next = i + 1 < n ? distance(vobus, i, i + 1) : kNoVobu;
    const uint32_t previous = i > 0 ? distance(vobus, i, i - 1) : kNoVobu;
    put32(sri, next);  // the next unit with video: every unit has video
    for (int k = 0; k < 19; ++k) put32(sri + 4 + 4 * k, searchOffset(vobus, i, kSteps[k]));
    put32(sri + 80, next);
    put32(sri + 84, previous);
    for (int k = 0; k < 19; ++k) put32(sri + 88 + 4 * k, searchOffset(vobus, i, -kSteps[18 - k]));
    put32(sri + 164, previous);
}

void fillDsi(uint8_t* dsi, const NavPlace& at, const Vobu& v, uint32_t lbn) {
    std::memset(dsi, 0, 1017);
    put32(dsi + 0x00, v.scr);
    put32(dsi + 0x04, lbn);
    put32(dsi + 0x08, static_cast<uint32_t>(v.last - v.start));
    for (int k = 0; k < 3; ++k) put32(dsi + 0x0C + 4 * k, static_cast<uint32_t>(v.refEnds[k]));
    putBigEndian(dsi + 0x18, static_cast<uint16_t>(at.vobId), 2);
    dsi[0x1B] = static_cast<uint8_t>(at.cellId);
    putDvdTime(dsi + 0x1C, v.startPts - at.title->vobus[at.cellFirst].startPts, at.title->pal);
    // The VOB's first and last picture times (seamless playback information).
    put32(dsi + 0x2C, static_cast<uint32_t>(at.title->vobus.front().startPts));
    put32(dsi + 0x30, static_cast<uint32_t>(at.title->vobus.back().endPts));
    const std::span<const Vobu> cell(at.title->vobus.data() + at.cellFirst,
                                     at.cellLast - at.cellFirst + 1);
    fillSearch(dsi + 0xEA, cell, at.vobu - at.cellFirst);
    // Audio synchronisation: the first audio pack of the unit, 0x3FFF for none.
    putBigEndian(dsi + 0x192, v.firstAudio ? static_cast<uint16_t>(v.firstAudio) : 0x3FFF, 2);
}

}  // namespace

uint32_t searchOffset(std::span<const Vobu> vobus, size_t from, int32_t halfSeconds) {
    const int64_t target = vobus[from].startPts + int64_t(halfSeconds) * 45000;
    if (target < vobus.front().startPts || target >= vobus.back().endPts) return kNoVobu;
    // The unit holding the target time: the last that starts at or before it.
    auto after = std::upper_bound(vobus.begin(), vobus.end(), target,
                                  [](int64_t t, const Vobu& v) { return t < v.startPts; });
    size_t to = static_cast<size_t>(after - vobus.begin()) - 1;
    if (to == from) {
        if (halfSeconds > 0 && to + 1 < vobus.size()) ++to;
        if (halfSeconds < 0 && to > 0) --to;
    }
    return to == from ? kNoVobu : distance(vobus, from, to);
}

void fillNavigationPack(uint8_t* sector, const NavPlace& at) {
    const Vobu& v = at.title->vobus[at.vobu];
    const uint32_t lbn = static_cast<uint32_t>(at.firstSector + v.start);
    sector[kPciData - 1] = 0x00;  // sub-stream: PCI
    fillPci(sector + kPciData, at, v, lbn);
    sector[kDsiData - 1] = 0x01;  // sub-stream: DSI
    fillDsi(sector + kDsiData, at, v, lbn);
}

}  // namespace morvane
