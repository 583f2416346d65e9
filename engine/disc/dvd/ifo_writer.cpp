#include "disc/dvd/ifo_writer.h"

#include <algorithm>
#include <cstring>

#include "disc/dvd/dvd_time.h"
#include "disc/dvd/ifo_table.h"
#include "disc/dvd/menu_ifo.h"
#include "disc/dvd/nav_command.h"

namespace morvane {
namespace {

// What the title set's attributes describe: its titles share them.
const TitleScan& described(const TitleSetPlan& set) { return set.titles.front().scan; }

uint16_t videoAttributes(const TitleScan& s) {
    uint16_t v = 0x4000;  // MPEG-2
    if (s.pal) v |= 0x1000;
    v |= s.wide ? 0x0C00 : 0x0300;  // 16:9 (pan-scan and letterbox allowed), or 4:3
    const int32_t resolution = s.width >= 720 ? 0 : s.width >= 704 ? 1 : s.height > 288 ? 2 : 3;
    v |= resolution << 3;
    return v;
}

void putAudioAttributes(Table& t, size_t at, const TitleScan& s) {
    uint8_t coding = 0;  // AC-3
    if (s.audioStream == 0xC0) coding = 2 << 5;
    if (s.audioStream == 0xA0) coding = 4 << 5;
    t.put(at, coding, 1);
    // Quantization: AC-3 carries dynamic range control (3); LPCM 16 bits, MPEG
    // none (0). Then 48 kHz and the channels.
    const uint64_t quantization = coding == 0 ? 3 : 0;
    t.put(at + 1, quantization << 6 | static_cast<uint64_t>(s.channels - 1), 1);
}

// The attributes shared by the menu and title parts: video, audio, sub-pictures (none).
void putAttributes(Table& t, size_t at, const TitleScan& s) {
    t.put(at, videoAttributes(s), 2);
    t.put(at + 2, s.hasAudio ? 1 : 0, 2);
    if (s.hasAudio) putAudioAttributes(t, at + 4, s);
}

// A domain's menu attributes: the pages' video and sound and one subpicture
// stream; without menus, the titles' (as a player expects them).
void putMenuAttributes(Table& t, const MenuDomain& menu, const TitleScan& titles) {
    if (menu.pages.empty()) {
        putAttributes(t, 0x100, titles);
        return;
    }
    putAttributes(t, 0x100, menu.pages.front().scan);
    t.put(0x154, 1, 2);
}

int64_t cellTicks(const CellPlan& c) { return c.endPts - c.startPts; }

Table makeProgramChain(const TitleSetPlan& set, size_t index) {
    const TitlePlan& title = set.titles[index];
    const bool pal = title.scan.pal;
    const size_t cells = title.cells.size();
    Table pgc;
    putPalette(pgc);
    pgc.put(0x02, cells, 1);  // programs: one cell each
    pgc.put(0x03, cells, 1);
    int64_t total = 0;
    for (const CellPlan& c : title.cells) total += cellTicks(c);
    uint8_t time[4];
    putDvdTime(time, total, pal);
    for (int i = 0; i < 4; ++i) pgc.put(0x04 + i, time[i], 1);
    if (title.scan.hasAudio) pgc.put(0x0C, 0x8000, 2);  // audio stream 0 present
    const size_t programMap = putCommands(pgc, title.preCommands, title.postCommands);
    pgc.put(0xE6, programMap, 2);
    for (size_t c = 0; c < cells; ++c) pgc.put(programMap + c, c + 1, 1);
    const size_t playback = programMap + ((cells + 1) & ~size_t(1));
    pgc.put(0xE8, playback, 2);
    const size_t position = playback + 24 * cells;
    pgc.put(0xEA, position, 2);
    const std::vector<Vobu>& vobus = title.scan.vobus;
    for (size_t c = 0; c < cells; ++c) {
        const CellPlan& cell = title.cells[c];
        const size_t at = playback + 24 * c;
        // A new VOB begins a new clock; the cells after its first go on from
        // the one before without a break (seamless).
        pgc.put(at, c == 0 ? 0x02 : 0x08, 1);
        putDvdTime(time, cellTicks(cell), pal);
        for (int i = 0; i < 4; ++i) pgc.put(at + 4 + i, time[i], 1);
        pgc.put(at + 8, title.firstSector + vobus[cell.firstVobu].start, 4);
        pgc.put(at + 16, title.firstSector + vobus[cell.lastVobu].start, 4);
        pgc.put(at + 20, title.firstSector + vobus[cell.lastVobu].last, 4);
        pgc.put(position + 4 * c, title.vobId, 2);
        pgc.put(position + 4 * c + 3, c + 1, 1);
    }
    pgc.grow(position + 4 * cells);
    return pgc;
}

// A table with an entry per title after its 8-byte header (count, end
// address): each entry ends with the offset of the title's part, which
// part(table, title, offset) writes and returns the end of.
template <typename Part>
Table titleTable(size_t titles, size_t entryBytes, Part part) {
    Table t;
    t.put(0, titles, 2);
    size_t at = 8 + entryBytes * titles;
    for (size_t i = 0; i < titles; ++i) {
        t.put(8 + entryBytes * (i + 1) - 4, at, 4);
        at = part(t, i, at);
        t.grow(at);
    }
    t.put(4, t.size() - 1, 4);
    return t;
}

Table makeProgramChainTable(const TitleSetPlan& set) {
    return titleTable(set.titles.size(), 8, [&set](Table& t, size_t i, size_t at) {
        t.put(8 + 8 * i, 0x80 | (i + 1), 1);  // the entry chain of title i + 1
        t.grow(at);
        t.append(makeProgramChain(set, i));
        return t.size();
    });
}

Table makeChapterTable(const TitleSetPlan& set) {
    return titleTable(set.titles.size(), 4, [&set](Table& t, size_t i, size_t at) {
        for (size_t c = 0; c < set.titles[i].cells.size(); ++c, at += 4) {
            t.put(at, i + 1, 2);      // program chain
            t.put(at + 2, c + 1, 2);  // program
        }
        return at;
    });
}

// A time map per program chain: the unit holding each whole time step.
Table makeTimeMaps(const TitleSetPlan& set) {
    return titleTable(set.titles.size(), 4, [&set](Table& t, size_t i, size_t at) {
        const TitlePlan& title = set.titles[i];
        const std::vector<Vobu>& vobus = title.scan.vobus;
        const int64_t origin = vobus.front().startPts;
        const int64_t length = vobus.back().endPts - origin;
        const int64_t unit = std::max<int64_t>(1, (length / 90000 + 2047) / 2048);
        const int64_t entries = (length - 1) / (unit * 90000);  // the times within the title
        t.put(at, unit, 1);
        t.put(at + 2, entries, 2);
        size_t v = 0;
        for (int64_t e = 1; e <= entries; ++e) {
            const int64_t time = origin + e * unit * 90000;
            while (v + 1 < vobus.size() && vobus[v + 1].startPts <= time) ++v;
            t.put(at + 4 + 4 * (e - 1), title.firstSector + vobus[v].start, 4);
        }
        return at + 4 + 4 * entries;
    });
}

Table makeCellAddresses(const TitleSetPlan& set) {
    Table t;
    size_t at = 8;
    for (const TitlePlan& title : set.titles) {
        const std::vector<Vobu>& vobus = title.scan.vobus;
        for (size_t c = 0; c < title.cells.size(); ++c, at += 12) {
            t.put(at, title.vobId, 2);
            t.put(at + 2, c + 1, 1);
            t.put(at + 4, title.firstSector + vobus[title.cells[c].firstVobu].start, 4);
            t.put(at + 8, title.firstSector + vobus[title.cells[c].lastVobu].last, 4);
        }
    }
    t.put(0, set.titles.size(), 2);  // VOBs
    t.put(4, at - 1, 4);
    return t;
}

Table makeUnitAddresses(const TitleSetPlan& set) {
    std::vector<PlacedScan> placed;
    for (const TitlePlan& title : set.titles) placed.push_back({title.firstSector, &title.scan});
    return makeUnitAddressMap(placed);
}

}  // namespace

IfoBytes makeTitleSetIfo(const TitleSetPlan& set) {
    Table ifo;
    ifo.putText(0, "DVDVIDEO-VTS");
    ifo.put(0x20, 0x0011, 2);  // version 1.1
    ifo.put(0x80, 0x3FF, 4);
    const TitleScan& s = described(set);
    putMenuAttributes(ifo, set.menu, s);
    putAttributes(ifo, 0x200, s);
    ifo.grow(0x400);
    placeAt(ifo, 0xC8, makeChapterTable(set));
    placeAt(ifo, 0xCC, makeProgramChainTable(set));
    if (!set.menu.empty()) placeAt(ifo, 0xD0, makeMenuUnit(set.menu, 0x80));
    placeAt(ifo, 0xD4, makeTimeMaps(set));
    if (!set.menu.empty()) {
        placeAt(ifo, 0xD8, makeMenuCellAddresses(set.menu));
        placeAt(ifo, 0xDC, makeMenuUnitAddresses(set.menu));
    }
    placeAt(ifo, 0xE0, makeCellAddresses(set));
    placeAt(ifo, 0xE4, makeUnitAddresses(set));
    const size_t sectors = ifo.padToSectors();
    const int64_t menuSectors = set.menu.vobSectors;
    ifo.put(0x1C, sectors - 1, 4);
    if (menuSectors) ifo.put(0xC0, sectors, 4);         // the menu VOBs follow the IFO
    ifo.put(0xC4, sectors + uint64_t(menuSectors), 4);  // then the titles'
    ifo.put(0x0C, 2 * sectors + uint64_t(menuSectors) + set.vobSectors - 1, 4);  // and the BUP
    return std::move(ifo.bytes());
}

uint64_t titleSetAttributes(const TitleScan& scan) {
    Table t;
    putAttributes(t, 0, scan);
    t.grow(6);
    uint64_t key = 0;
    for (uint8_t b : t.bytes()) key = key << 8 | b;
    return key;
}

namespace {

// The title set attribute table: each set's attributes as its IFO holds them.
Table makeSetAttributes(const std::vector<IfoBytes>& setIfos) {
    Table t;
    const size_t n = setIfos.size(), entry = 0x2E0;
    t.put(0, n, 2);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = 8 + 4 * n + entry * i;
        t.put(8 + 4 * i, at, 4);
        t.put(at, entry - 1, 4);
        t.grow(at + entry);
        std::copy(setIfos[i].begin() + 0x100, setIfos[i].begin() + 0x3D8,
                  t.bytes().begin() + long(at + 8));
    }
    t.put(4, t.size() - 1, 4);
    return t;
}

}  // namespace

IfoBytes makeManagerIfo(const DiscPlan& disc, const std::vector<IfoBytes>& setIfos) {
    Table ifo;
    ifo.putText(0, "DVDVIDEO-VMG");
    ifo.put(0x20, 0x0011, 2);
    ifo.put(0x26, 1, 2);  // volumes
    ifo.put(0x28, 1, 2);  // this volume
    ifo.put(0x2A, 1, 1);  // side
    ifo.put(0x3E, disc.sets.size(), 2);
    const bool menus = !disc.menu.pages.empty();
    if (menus) {
        putMenuAttributes(ifo, disc.menu, described(disc.sets.front()));
    } else {
        putAttributes(ifo, 0x100, described(disc.sets.front()));
        ifo.put(0x102, 0, 2);  // no menu audio
        ifo.grow(0x10C);
        ifo.put(0x104, 0, 8);
    }
    // First play: the title menu with its first button, or title 1.
    ifo.put(0x84, 0x400, 4);
    ifo.grow(0x400);
    ifo.append(menus ? commandChain({setRegister(kButtonRegister, 1024), jumpTitleMenu()})
                     : commandChain({jumpTitle(1)}));
    ifo.put(0x80, ifo.size() - 1, 4);
    Table titles;
    const size_t n = disc.titles.size();
    titles.put(0, n, 2);
    titles.put(4, 8 + 12 * n - 1, 4);
    // The title sets start after this IFO and its BUP: filled in below.
    placeAt(ifo, 0xC4, Table(titles));
    const size_t titleTable = ifo.size() - titles.size();
    if (!disc.menu.empty()) placeAt(ifo, 0xC8, makeMenuUnit(disc.menu, 0x80));
    placeAt(ifo, 0xD0, makeSetAttributes(setIfos));
    if (menus) {
        placeAt(ifo, 0xD8, makeMenuCellAddresses(disc.menu));
        placeAt(ifo, 0xDC, makeMenuUnitAddresses(disc.menu));
    }
    const size_t sectors = ifo.padToSectors();
    const int64_t menuSectors = disc.menu.vobSectors;
    if (menuSectors) ifo.put(0xC0, sectors, 4);  // VIDEO_TS.VOB follows the IFO
    std::vector<int64_t> setStart{int64_t(2 * sectors) + menuSectors};
    for (size_t s = 0; s < disc.sets.size(); ++s)
        setStart.push_back(setStart[s] + int64_t(2 * setIfos[s].size() / kDvdSector) +
                           disc.sets[s].vobSectors);
    for (size_t i = 0; i < n; ++i) {
        const DiscPlan::Place& place = disc.titles[i];
        const size_t at = titleTable + 8 + 12 * i;
        ifo.put(at, 0x3C, 1);   // one sequential chain; jumps in commands
        ifo.put(at + 1, 1, 1);  // angles
        ifo.put(at + 2, disc.sets[place.set].titles[place.title].cells.size(), 2);
        ifo.put(at + 6, place.set + 1, 1);
        ifo.put(at + 7, place.title + 1, 1);
        ifo.put(at + 8, uint64_t(setStart[place.set]), 4);
    }
    ifo.put(0x1C, sectors - 1, 4);
    ifo.put(0x0C, 2 * sectors + uint64_t(menuSectors) - 1, 4);  // IFO, menu VOB, BUP
    return std::move(ifo.bytes());
}

}  // namespace morvane
