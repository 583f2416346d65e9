/*
 * Lays out the menu side of an information file as tables whose inner offsets count from the start
 * of the table they sit in. Each chain is a program chain that either shows one page as a single
 * still cell or only runs commands. Both kinds get their palette and command table from the
 * helpers that title chains also use. Pages are numbered from 1 in the order of the domain's list,
 * and the chains and the cell address table must agree on that number.
 */
#include "disc/dvd/menu_ifo.h"

namespace morvane {
namespace {

Table pageChain(const MenuChain& chain, const MenuPagePlan& page) {
    const TitleScan& scan = page.scan;
    Table pgc;
    pgc.put(0x02, 1, 1);
    pgc.put(0x03, 1, 1);
    // The page's scan must hold at least one unit, as its first and last give the length.
    const int64_t ticks = scan.vobus.back().endPts - scan.vobus.front().startPts;
    uint8_t time[4];
    putDvdTime(time, ticks, scan.pal);
    for (int i = 0; i < 4; ++i) pgc.put(0x04 + i, time[i], 1);
    if (scan.hasAudio) pgc.put(0x0C, 0x8000, 2);
    pgc.put(0x1C, 0x80000000, 4);  // subpicture stream 0 in every display mode
    putPalette(pgc);
    // The rest of the chain follows the commands, so its offsets depend on their count: one
    // command puts the program map at 0xFC, playback at 0xFE and position at 0x116.
    const size_t programMap = putCommands(pgc, chain.pre, {});
    pgc.put(0xE6, programMap, 2);
    pgc.put(programMap, 1, 1);
    // The map is one byte; the second keeps the playback table on an even offset.
    const size_t playback = programMap + 2;
    pgc.put(0xE8, playback, 2);
    pgc.put(playback, 0x02, 1);
    pgc.put(playback + 2, 0xFF, 1);  // still until a button is pressed
    for (int i = 0; i < 4; ++i) pgc.put(playback + 4 + i, time[i], 1);
    pgc.put(playback + 8, page.firstSector, 4);
    pgc.put(playback + 16, page.firstSector + scan.vobus.back().start, 4);
    pgc.put(playback + 20, page.firstSector + scan.sectors - 1, 4);
    const size_t position = playback + 24;
    pgc.put(0xEA, position, 2);
    // The page index counts from 0 and VOB numbers from 1, matching makeMenuCellAddresses.
    pgc.put(position, uint64_t(chain.page + 1), 2);
    pgc.put(position + 3, 1, 1);
    return pgc;
}

}  // namespace

// The colours a chain's sub-pictures and highlights index, as Y Cr Cb (ITU-R
// BT.601, 16..235): black, white, three greys, the six full colours and five
// at 75 %.
constexpr uint8_t kPalette[16][3] = {
    {16, 128, 128},  {235, 128, 128}, {71, 128, 128},  {126, 128, 128},
    {180, 128, 128}, {81, 240, 90},   {145, 34, 54},   {41, 110, 240},
    {210, 146, 16},  {170, 16, 166},  {106, 222, 202}, {65, 212, 100},
    {112, 58, 72},   {35, 114, 212},  {162, 142, 44},  {131, 44, 156},
};

void putPalette(Table& pgc) {
    // Each entry is four bytes with the first left zero, so colour 5 fills 0xB9 to 0xBB.
    for (size_t i = 0; i < 16; ++i)
        for (size_t k = 0; k < 3; ++k) pgc.put(0xA4 + 4 * i + 1 + k, kPalette[i][k], 1);
}

Table commandChain(const std::vector<uint64_t>& pre) {
    Table pgc;
    putPalette(pgc);
    putCommands(pgc, pre, {});
    return pgc;
}

// Returns the offset just past the last command, where the caller may go on building.
size_t putCommands(Table& pgc, const std::vector<uint64_t>& pre,
                   const std::vector<uint64_t>& post) {
    const size_t at = 0xEC, count = pre.size() + post.size();
    pgc.put(0xE4, at, 2);
    pgc.put(at, pre.size(), 2);
    pgc.put(at + 2, post.size(), 2);
    // Offset of the table's last byte, counted from its start: 15 for one command.
    pgc.put(at + 6, 8 + 8 * count - 1, 2);
    size_t line = at + 8;
    for (const std::vector<uint64_t>* list : {&pre, &post})
        for (uint64_t c : *list) {
            pgc.put(line, c, 8);
            line += 8;
        }
    return line;
}

Table makeMenuUnit(const MenuDomain& menu, uint8_t existence) {
    Table t;
    t.put(0, 1, 2);  // language units
    t.putText(8, "en");
    t.put(11, existence, 1);
    const size_t unit = 16;
    t.put(12, unit, 4);
    Table chains;
    const size_t n = menu.chains.size();
    chains.put(0, n, 2);
    // Chain offsets count from the chain table, not the unit: with two chains the first starts at
    // 24.
    size_t at = 8 + 8 * n;
    for (size_t k = 0; k < n; ++k) {
        const MenuChain& chain = menu.chains[k];
        chains.put(8 + 8 * k, chain.entry, 1);
        chains.put(12 + 8 * k, at, 4);
        // Reserves the full entry list before the first append, which would otherwise land inside
        // it.
        chains.grow(at);
        // A negative page marks a chain without a picture.
        if (chain.page < 0) {
            chains.append(commandChain(chain.pre));
        } else {
            chains.append(pageChain(chain, menu.pages[size_t(chain.page)]));
        }
        at = chains.size();
    }
    chains.put(4, chains.size() - 1, 4);
    t.grow(unit);
    t.append(chains);
    t.put(4, t.size() - 1, 4);
    return t;
}

Table makeMenuCellAddresses(const MenuDomain& menu) {
    Table t;
    size_t at = 8;
    for (size_t p = 0; p < menu.pages.size(); ++p, at += 12) {
        const MenuPagePlan& page = menu.pages[p];
        t.put(at, p + 1, 2);
        t.put(at + 2, 1, 1);
        t.put(at + 4, page.firstSector, 4);
        t.put(at + 8, page.firstSector + page.scan.sectors - 1, 4);
    }
    t.put(0, menu.pages.size(), 2);
    t.put(4, at - 1, 4);
    return t;
}

Table makeMenuUnitAddresses(const MenuDomain& menu) {
    std::vector<PlacedScan> placed;
    for (const MenuPagePlan& page : menu.pages) placed.push_back({page.firstSector, &page.scan});
    return makeUnitAddressMap(placed);
}

}  // namespace morvane
