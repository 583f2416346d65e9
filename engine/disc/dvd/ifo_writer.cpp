#include "disc/dvd/ifo_writer.h"

#include <algorithm>
#include <cstring>

#include "disc/dvd/dvd_time.h"
#include "disc/dvd/nav_command.h"

namespace morvane {
namespace {

// A table being built: big-endian fields at offsets, grown as needed.
class Table {
public:
    void put(size_t at, uint64_t value, int bytes) {
        grow(at + bytes);
        putBigEndian(bytes_.data() + at, value, bytes);
    }
    void putText(size_t at, const char* text) {
        grow(at + std::strlen(text));
        std::memcpy(bytes_.data() + at, text, std::strlen(text));
    }
    void append(const Table& t) { bytes_.insert(bytes_.end(), t.bytes_.begin(), t.bytes_.end()); }
    size_t size() const { return bytes_.size(); }
    void grow(size_t n) {
        if (bytes_.size() < n) bytes_.resize(n, 0);
    }
    // Pads to whole sectors; returns the sector count.
    size_t padToSectors() {
        grow(std::max<size_t>(1, (bytes_.size() + kDvdSector - 1) / kDvdSector) * kDvdSector);
        return bytes_.size() / kDvdSector;
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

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

int64_t cellTicks(const CellPlan& c) { return c.endPts - c.startPts; }

// The colours a chain's sub-pictures and highlights index, as Y Cr Cb (ITU-R
// BT.601, 16..235): black, white, three greys, the six full colours and five
// at 75 %.
constexpr uint8_t kPalette[16][3] = {
    {16, 128, 128},  {235, 128, 128}, {71, 128, 128},  {126, 128, 128},
    {180, 128, 128}, {81, 240, 90},   {145, 34, 54},   {41, 110, 240},
    {210, 146, 16},  {170, 16, 166},  {106, 222, 202}, {65, 212, 100},
    {112, 58, 72},   {35, 114, 212},  {162, 142, 44},  {131, 44, 156},
};

// Every chain's colour table at 0xA4: four bytes an entry, 0 then Y Cr Cb.
void putPalette(Table& pgc) {
    for (size_t i = 0; i < 16; ++i)
        for (size_t k = 0; k < 3; ++k) pgc.put(0xA4 + 4 * i + 1 + k, kPalette[i][k], 1);
}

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
    // Commands: one post command, on to the next title or the end.
    const size_t commands = 0xEC;
    pgc.put(0xE4, commands, 2);
    pgc.put(commands + 2, 1, 2);
    pgc.put(commands + 6, 8 + 8 - 1, 2);
    pgc.put(commands + 8, title.postCommand, 8);
    const size_t programMap = commands + 16;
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
    Table t;
    size_t at = 4;
    for (const TitlePlan& title : set.titles)
        for (const Vobu& v : title.scan.vobus) {
            t.put(at, title.firstSector + v.start, 4);
            at += 4;
        }
    t.put(0, at - 1, 4);
    return t;
}

// Appends table at the next sector and stores its sector in the pointer field.
void placeAt(Table& ifo, size_t pointer, Table table) {
    const size_t sector = ifo.padToSectors();
    ifo.put(pointer, sector, 4);
    ifo.append(table);
}

}  // namespace

IfoBytes makeTitleSetIfo(const TitleSetPlan& set) {
    Table ifo;
    ifo.putText(0, "DVDVIDEO-VTS");
    ifo.put(0x20, 0x0011, 2);  // version 1.1
    ifo.put(0x80, 0x3FF, 4);
    const TitleScan& s = described(set);
    putAttributes(ifo, 0x100, s);  // menus: none, described as the titles
    putAttributes(ifo, 0x200, s);
    ifo.grow(0x400);
    placeAt(ifo, 0xC8, makeChapterTable(set));
    placeAt(ifo, 0xCC, makeProgramChainTable(set));
    placeAt(ifo, 0xD4, makeTimeMaps(set));
    placeAt(ifo, 0xE0, makeCellAddresses(set));
    placeAt(ifo, 0xE4, makeUnitAddresses(set));
    const size_t sectors = ifo.padToSectors();
    ifo.put(0x1C, sectors - 1, 4);
    ifo.put(0xC4, sectors, 4);                           // the title VOBs follow the IFO
    ifo.put(0x0C, 2 * sectors + set.vobSectors - 1, 4);  // IFO, VOBs, BUP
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

// A program chain of commands only: no programs, no cells.
Table commandChain(uint64_t command) {
    Table pgc;
    putPalette(pgc);
    pgc.put(0xE4, 0xEC, 2);
    pgc.put(0xEC, 1, 2);  // one pre command
    pgc.put(0xEC + 6, 8 + 8 - 1, 2);
    pgc.put(0xEC + 8, command, 8);
    return pgc;
}

// The manager's menus, one language unit of command chains: chain k jumps to
// title k, the first one the title menu. A title set's titles reach the
// titles of another set through them.
Table makeManagerMenus(size_t titles) {
    Table t;
    t.put(0, 1, 2);  // language units
    t.putText(8, "en");
    t.put(11, 0x80, 1);  // a title menu exists
    const size_t unit = 16;
    t.put(12, unit, 4);
    Table chains;
    chains.put(0, titles, 2);
    for (size_t k = 0; k < titles; ++k) {
        chains.put(8 + 8 * k, k == 0 ? 0x82 : 0x00, 1);  // entry: the title menu
        chains.put(12 + 8 * k, 8 + 8 * titles + 0xFC * k, 4);
        chains.grow(8 + 8 * titles + 0xFC * k);
        chains.append(commandChain(jumpTitle(k + 1)));
    }
    chains.put(4, chains.size() - 1, 4);
    t.grow(unit);
    t.append(chains);
    t.put(4, t.size() - 1, 4);
    return t;
}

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
    putAttributes(ifo, 0x100, described(disc.sets.front()));
    ifo.put(0x102, 0, 2);  // no menu audio
    ifo.grow(0x10C);
    ifo.put(0x104, 0, 8);
    // First play: JumpTT 1.
    const size_t firstPlay = 0x400;
    ifo.put(0x84, firstPlay, 4);
    ifo.grow(firstPlay);
    ifo.append(commandChain(jumpTitle(1)));
    ifo.put(0x80, ifo.size() - 1, 4);
    Table titles;
    const size_t n = disc.titles.size();
    titles.put(0, n, 2);
    titles.put(4, 8 + 12 * n - 1, 4);
    // The title sets start after this IFO and its BUP: filled in below.
    placeAt(ifo, 0xC4, Table(titles));
    const size_t titleTable = ifo.size() - titles.size();
    if (disc.managerChains()) placeAt(ifo, 0xC8, makeManagerMenus(n));
    placeAt(ifo, 0xD0, makeSetAttributes(setIfos));
    const size_t sectors = ifo.padToSectors();
    std::vector<int64_t> setStart{int64_t(2 * sectors)};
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
    ifo.put(0x0C, 2 * sectors - 1, 4);  // IFO and BUP
    return std::move(ifo.bytes());
}

}  // namespace morvane
