// Byte layouts of the DVD structures against hand-computed values: playback
// times, navigation packs and their search information, the VOB split and
// the image's volume structures; and the disc sizes kavelo-convert accepts.
#include <gtest/gtest.h>

#include <cstring>

#include "disc/dvd/dvd_output.h"
#include "disc/dvd/dvd_time.h"
#include "disc/dvd/ifo_writer.h"
#include "disc/dvd/nav_pack.h"
#include "disc/dvd/title_set.h"
#include "disc_options.h"
#include "options.h"

namespace {

using namespace morvane;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

TEST(DvdTime, BcdWithTheRateInThePictureByte) {
    struct Case {
        int64_t ticks;
        bool pal;
        uint8_t expected[4];
    } cases[] = {
        {0, true, {0x00, 0x00, 0x00, 0x40}},
        {(3723 * 25 + 12) * 3600, true, {0x01, 0x02, 0x03, 0x52}},  // 1:02:03, picture 12
        {90000 * 59 + 45000, false, {0x00, 0x00, 0x59, 0xD5}},      // 59.5 s: picture 15 of 30
    };
    for (const Case& c : cases) {
        uint8_t out[4];
        putDvdTime(out, c.ticks, c.pal);
        EXPECT_EQ(0, std::memcmp(out, c.expected, 4)) << c.ticks;
    }
}

// Ten half-second units of uneven sizes, the first shown at 0.5 s.
TitleScan tenUnits() {
    TitleScan t;
    const int64_t starts[] = {0, 7, 20, 31, 50, 52, 80, 95, 111, 140};
    for (int i = 0; i < 10; ++i) {
        Vobu v;
        v.start = starts[i];
        v.last = i < 9 ? starts[i + 1] - 1 : 160;
        v.startPts = 45000 + 45000 * i;
        v.endPts = v.startPts + 45000;
        v.scr = 1000 + 2 * uint32_t(i);
        v.refEnds[0] = 3;
        v.refEnds[1] = 5;
        v.firstAudio = 2;
        t.vobus.push_back(v);
    }
    t.sectors = 161;
    return t;
}

// Within the cell of units first..last only; from: a unit of the title.
TEST(SearchInformation, PointsAtTheUnitHoldingTheTimeInTheCell) {
    const TitleScan t = tenUnits();
    constexpr uint32_t kNone = 0x3FFFFFFF, kFound = 0x80000000;
    struct Case {
        size_t first, last, from;
        int32_t halfSeconds;
        uint32_t expected;
    } cases[] = {
        {0, 9, 0, 1, kFound | 7},
        {0, 9, 0, 2, kFound | 20},
        {0, 9, 3, 4, kFound | (95 - 31)},
        {0, 9, 3, -1, kFound | 11},
        {0, 9, 3, -3, kFound | 31},
        {0, 9, 0, -1, kNone},
        {0, 9, 9, 1, kNone},
        {0, 9, 0, 9, kFound | 140},
        {0, 9, 0, 10, kNone},
        {0, 9, 5, 240, kNone},
        {0, 9, 9, -9, kFound | 140},
        // A cell of units 2..6: nothing beyond it either way.
        {2, 6, 3, 3, kFound | 49},
        {2, 6, 3, 4, kNone},
        {2, 6, 3, -1, kFound | 11},
        {2, 6, 3, -2, kNone},
        {2, 6, 6, 1, kNone},
        {2, 6, 2, -1, kNone},
    };
    for (const Case& c : cases) {
        const std::span<const Vobu> cell(t.vobus.data() + c.first, c.last - c.first + 1);
        EXPECT_EQ(c.expected, searchOffset(cell, c.from - c.first, c.halfSeconds))
            << c.first << ".." << c.last << " from " << c.from << " " << c.halfSeconds;
    }
}

TEST(NavigationPack, FieldsAtTheirOffsets) {
    const TitleScan t = tenUnits();
    std::vector<uint8_t> sector(2048, 0);
    NavPlace place{&t, 3, 1000, 2, 4, 0, 9};
    fillNavigationPack(sector.data(), place);
    const uint8_t* pci = sector.data() + 0x2D;
    const uint8_t* dsi = sector.data() + 0x407;
    EXPECT_EQ(0x00, sector[0x2C]);          // PCI sub-stream
    EXPECT_EQ(0x01, sector[0x406]);         // DSI sub-stream
    EXPECT_EQ(1031u, be32(pci));            // the pack's sector in the title set's VOBs
    EXPECT_EQ(180000u, be32(pci + 0x0C));   // first picture
    EXPECT_EQ(225000u, be32(pci + 0x10));   // end of the last
    EXPECT_EQ(0u, be32(pci + 0x14));        // no sequence end
    EXPECT_EQ(0x01, pci[0x18 + 2]);         // 1.5 s into the cell: second 1 ...
    EXPECT_EQ(0x40 | 0x12, pci[0x18 + 3]);  // ... picture 12 at 25 a second
    EXPECT_EQ(1006u, be32(dsi));            // SCR
    EXPECT_EQ(1031u, be32(dsi + 4));
    EXPECT_EQ(18u, be32(dsi + 8));  // last sector 49 - 31
    EXPECT_EQ(3u, be32(dsi + 0x0C));
    EXPECT_EQ(5u, be32(dsi + 0x10));
    EXPECT_EQ(0u, be32(dsi + 0x14));
    EXPECT_EQ(2, dsi[0x19]);  // VOB id (low byte)
    EXPECT_EQ(4, dsi[0x1B]);  // cell id
    const uint8_t* sri = dsi + 0xEA;
    EXPECT_EQ(0x80000000u | 19, be32(sri));               // next unit with video
    EXPECT_EQ(0x3FFFFFFFu, be32(sri + 4));                // 120 s ahead: none
    EXPECT_EQ(0x80000000u | 19, be32(sri + 4 + 4 * 18));  // 0.5 s ahead
    EXPECT_EQ(0x80000000u | 19, be32(sri + 80));          // next unit
    EXPECT_EQ(0x80000000u | 11, be32(sri + 84));          // previous unit
    EXPECT_EQ(0x80000000u | 11, be32(sri + 88));          // 0.5 s back
    EXPECT_EQ(0x80000000u | 11, be32(sri + 164));         // previous unit with video
    EXPECT_EQ(2, dsi[0x193]);  // first audio pack, sectors after the pack
}

// The units 2..5 as cell 2 (sectors 20, 31, 50, 52): its last unit's next is
// the end of the cell, its first has no previous, times count from its start.
TEST(NavigationPack, CellBoundariesEndTheUnitChain) {
    const TitleScan t = tenUnits();
    constexpr uint32_t kNone = 0x3FFFFFFF, kFound = 0x80000000;
    struct Case {
        size_t vobu;
        uint32_t next, previous, halfSecondAhead, halfSecondBack;
        uint8_t elapsed[4];
    } cases[] = {
        {2, kFound | 11, kNone, kFound | 11, kNone, {0, 0, 0, 0x40}},
        {3, kFound | 19, kFound | 11, kFound | 19, kFound | 11, {0, 0, 0, 0x52}},  // 0.5 s
        {5, kNone, kFound | 2, kNone, kFound | 2, {0, 0, 1, 0x52}},                // 1.5 s
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> sector(2048, 0);
        fillNavigationPack(sector.data(), NavPlace{&t, c.vobu, 0, 1, 2, 2, 5});
        const uint8_t* pci = sector.data() + 0x2D;
        const uint8_t* dsi = sector.data() + 0x407;
        const uint8_t* sri = dsi + 0xEA;
        EXPECT_EQ(c.next, be32(sri)) << c.vobu;  // next with video
        EXPECT_EQ(c.next, be32(sri + 80)) << c.vobu;
        EXPECT_EQ(c.previous, be32(sri + 84)) << c.vobu;
        EXPECT_EQ(c.previous, be32(sri + 164)) << c.vobu;
        EXPECT_EQ(c.halfSecondAhead, be32(sri + 4 + 4 * 18)) << c.vobu;
        EXPECT_EQ(c.halfSecondBack, be32(sri + 88)) << c.vobu;
        EXPECT_EQ(2, dsi[0x1B]);
        EXPECT_EQ(0, std::memcmp(c.elapsed, dsi + 0x1C, 4)) << c.vobu;
        EXPECT_EQ(0, std::memcmp(c.elapsed, pci + 0x18, 4)) << c.vobu;
    }
}

// A 16:9 full-size title, a 4:3 quarter-size one and another 16:9 one, all
// with stereo MPEG sound: two title sets.
struct MixedDisc {
    DiscPlan disc;
    std::vector<IfoBytes> sets;
    IfoBytes manager;
    MixedDisc() {
        std::vector<TitleScan> scans(3, tenUnits());
        scans[1].width = 352;
        scans[1].height = 288;
        for (TitleScan& s : scans) {
            s.hasAudio = true;
            s.audioStream = 0xC0;
        }
        scans[0].wide = scans[2].wide = true;
        std::vector<uint64_t> attributes;
        for (const TitleScan& s : scans) attributes.push_back(titleSetAttributes(s));
        planDisc(disc, scans, attributes, 5);
        for (const TitleSetPlan& set : disc.sets) sets.push_back(makeTitleSetIfo(set));
        manager = makeManagerIfo(disc, sets);
    }
};

uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

TEST(TitleSets, ManagerNamesEachTitlesSetAndListsTheSetsAttributes) {
    const MixedDisc m;
    // The manager: its information, the title table, the menus and the
    // attribute table, a sector each.
    ASSERT_EQ(4u * 2048, m.manager.size());
    ASSERT_EQ(6u * 2048, m.sets[0].size());
    ASSERT_EQ(6u * 2048, m.sets[1].size());
    const uint8_t* vmg = m.manager.data();
    EXPECT_EQ(2, be16(vmg + 0x3E));
    EXPECT_EQ(7u, be32(vmg + 0x0C));  // IFO and BUP
    EXPECT_EQ(1u, be32(vmg + 0xC4));
    EXPECT_EQ(2u, be32(vmg + 0xC8));
    EXPECT_EQ(3u, be32(vmg + 0xD0));
    // Titles: set 1 from sector 8 (after the manager's IFO and BUP), set 2
    // after set 1's IFO, its two titles' 2 x 161 sectors and its BUP.
    const uint8_t* tt = vmg + 2048;
    EXPECT_EQ(3, be16(tt));
    EXPECT_EQ(8u + 36 - 1, be32(tt + 4));
    const uint8_t expected[3][12] = {
        {0x3C, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 8},
        {0x3C, 1, 0, 1, 0, 0, 2, 1, 0, 0, 0x01, 0x56},  // 8 + 6 + 322 + 6 = 342
        {0x3C, 1, 0, 1, 0, 0, 1, 2, 0, 0, 0, 8},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, std::memcmp(tt + 8 + 12 * i, expected[i], 12)) << "title " << i + 1;
    // Set attributes: two entries of 0x2E0 bytes holding the sets' video and
    // audio attributes, for menus and titles.
    const uint8_t* at = vmg + 3 * 2048;
    EXPECT_EQ(2, be16(at));
    EXPECT_EQ(16u + 2 * 0x2E0 - 1, be32(at + 4));
    EXPECT_EQ(16u, be32(at + 8));
    EXPECT_EQ(16u + 0x2E0, be32(at + 12));
    const uint16_t video[2] = {0x5C00, 0x5318};  // MPEG-2 PAL: 16:9 720x576, 4:3 352x288
    for (int s = 0; s < 2; ++s) {
        const uint8_t* e = at + 16 + 0x2E0 * s;
        EXPECT_EQ(0x2DFu, be32(e));
        for (size_t part : {size_t(8), size_t(8 + 0x100)}) {
            EXPECT_EQ(video[s], be16(e + part)) << "set " << s + 1;
            EXPECT_EQ(1, be16(e + part + 2));                // one audio stream
            EXPECT_EQ(0x4001, be16(e + part + 4));           // MPEG, stereo
            EXPECT_EQ(video[s], be16(m.sets[s].data() + 0x100 + part - 8));
        }
    }
}

// The command a title's chain ends with, and the one of a manager's menu chain.
uint64_t postCommand(const IfoBytes& vts, int chain) {
    const uint8_t* pgcit = vts.data() + 2048 * be32(vts.data() + 0xCC);
    const uint8_t* pgc = pgcit + be32(pgcit + 8 + 8 * (chain - 1) + 4);
    EXPECT_EQ(1, be16(pgc + 0xEC + 2));
    return be64(pgc + 0xEC + 8);
}

TEST(TitleSets, TitlesLeadToTheNextThroughTheManagersMenus) {
    const MixedDisc m;
    // Title 1 (set 1) and title 2 (set 2) call the manager's chains 2 and 3;
    // title 3 ends the playback.
    EXPECT_EQ(0x3008000201C00000u, postCommand(m.sets[0], 1));
    EXPECT_EQ(0x3008000301C00000u, postCommand(m.sets[1], 1));
    EXPECT_EQ(0x3001000000000000u, postCommand(m.sets[0], 2));
    // The manager's menus: one English unit with a title menu, of three
    // chains of one command, JumpTT 1, 2 and 3; no programs, no cells.
    const uint8_t* ut = m.manager.data() + 2 * 2048;
    EXPECT_EQ(1, be16(ut));
    EXPECT_EQ(0, std::memcmp(ut + 8, "en\0\x80", 4));
    EXPECT_EQ(16u, be32(ut + 12));
    const uint8_t* unit = ut + 16;
    EXPECT_EQ(3, be16(unit));
    EXPECT_EQ(8u + 24 + 3 * 0xFC - 1, be32(unit + 4));
    EXPECT_EQ(16u + 8 + 24 + 3 * 0xFC - 1, be32(ut + 4));
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(k == 0 ? 0x82000000u : 0u, be32(unit + 8 + 8 * k));
        const uint32_t offset = 8 + 24 + 0xFC * k;
        EXPECT_EQ(offset, be32(unit + 12 + 8 * k));
        const uint8_t* pgc = unit + offset;
        EXPECT_EQ(0, be16(pgc + 2));  // programs and cells
        EXPECT_EQ(0xEC, be16(pgc + 0xE4));
        EXPECT_EQ(0, be16(pgc + 0xE6));
        EXPECT_EQ(1, be16(pgc + 0xEC));
        EXPECT_EQ(0x3002000000000000u | uint64_t(k + 1) << 16, be64(pgc + 0xEC + 8));
    }
}

// The ten units as one PAL title with AC-3 stereo sound, a chapter every
// 2.5 s: cells of the units 0..4 (sectors 0..51) and 5..9 (52..160).
TEST(TitleSetIfo, TwoChaptersAsTwoCellsInEveryTableAndMap) {
    TitleSetPlan set;
    set.titles.resize(1);
    set.titles[0].scan = tenUnits();
    set.titles[0].scan.hasAudio = true;
    set.titles[0].scan.audioStream = 0x80;
    planTitleSet(set, 2.5 / 60);
    const IfoBytes ifo = makeTitleSetIfo(set);
    auto table = [&](size_t pointer) { return ifo.data() + 2048 * be32(ifo.data() + pointer); };
    EXPECT_EQ(1, be16(ifo.data() + 0x202));       // one audio stream
    EXPECT_EQ(0x00C1, be16(ifo.data() + 0x204));  // AC-3; dynamic range control, stereo
    const uint8_t* ptt = table(0xC8);
    const uint8_t pttExpected[20] = {0, 1, 0, 0, 0, 0, 0, 19, 0, 0, 0, 12, 0, 1, 0, 1, 0, 1, 0, 2};
    EXPECT_EQ(0, std::memcmp(pttExpected, ptt, 20));  // title 1: chain 1, programs 1 and 2
    const uint8_t* pgcit = table(0xCC);
    const uint8_t* pgc = pgcit + be32(pgcit + 12);
    const uint8_t head[8] = {0, 0, 2, 2, 0, 0, 0x05, 0x40};  // 2 programs, 2 cells, 5 s
    EXPECT_EQ(0, std::memcmp(head, pgc, 8));
    const uint8_t* map = pgc + be16(pgc + 0xE6);
    EXPECT_EQ(1, map[0]);
    EXPECT_EQ(2, map[1]);
    const uint8_t playback[2][24] = {
        {0x02, 0, 0, 0, 0, 0, 0x02, 0x52, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 51},
        {0x08, 0, 0, 0, 0, 0, 0x02, 0x52, 0, 0, 0, 52, 0, 0, 0, 0, 0, 0, 0, 140, 0, 0, 0, 160}};
    const uint8_t* cells = pgc + be16(pgc + 0xE8);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(0, std::memcmp(playback[c], cells + 24 * c, 24)) << c;
    const uint8_t positions[8] = {0, 1, 0, 1, 0, 1, 0, 2};  // VOB 1, cells 1 and 2
    EXPECT_EQ(0, std::memcmp(positions, pgc + be16(pgc + 0xEA), 8));
    // The palette: 0 and then Y Cr Cb of black, white, full red and blue, 75 % blue.
    const std::pair<int, uint32_t> colours[] = {
        {0, 0x00108080}, {1, 0x00EB8080}, {5, 0x0051F05A}, {7, 0x00296EF0}, {13, 0x002372D4}};
    for (const auto& [i, entry] : colours) EXPECT_EQ(entry, be32(pgc + 0xA4 + 4 * i)) << i;
    const uint8_t* addresses = table(0xE0);
    const uint8_t cellAddresses[32] = {0, 1, 0, 0,  0, 0, 0, 31, 0, 1, 1, 0,  0, 0, 0, 0,
                                       0, 0, 0, 51, 0, 1, 2, 0,  0, 0, 0, 52, 0, 0, 0, 160};
    EXPECT_EQ(0, std::memcmp(cellAddresses, addresses, 32));
    // One time map: a second a step, the units holding 1.5, 2.5, 3.5 and 4.5 s.
    const uint8_t* tmapt = table(0xD4);
    EXPECT_EQ(1, be16(tmapt));
    EXPECT_EQ(12u + 4 + 16 - 1, be32(tmapt + 4));
    const uint8_t* tmap = tmapt + be32(tmapt + 8);
    EXPECT_EQ(1, tmap[0]);
    ASSERT_EQ(4, be16(tmap + 2));
    const uint32_t times[4] = {20, 50, 80, 111};
    for (int e = 0; e < 4; ++e) EXPECT_EQ(times[e], be32(tmap + 4 + 4 * e)) << e;
    const uint8_t* units = table(0xE4);
    EXPECT_EQ(4u + 40 - 1, be32(units));
    EXPECT_EQ(52u, be32(units + 4 + 4 * 5));
}

TEST(TitleSets, OneSetOfAttributesMakesOneSetAndNoMenus) {
    std::vector<TitleScan> scans(2, tenUnits());
    DiscPlan disc;
    planDisc(disc, scans, {titleSetAttributes(scans[0]), titleSetAttributes(scans[1])}, 5);
    ASSERT_EQ(1u, disc.sets.size());
    const std::vector<IfoBytes> sets{makeTitleSetIfo(disc.sets[0])};
    const IfoBytes vmg = makeManagerIfo(disc, sets);
    EXPECT_EQ(0u, be32(vmg.data() + 0xC8));
    EXPECT_EQ(0x3003000000020000u, postCommand(sets[0], 1));  // JumpVTS_TT 2
    EXPECT_EQ(0x3001000000000000u, postCommand(sets[0], 2));
}

// Units of `seconds` each from time 0; a chapter every `minutes`.
std::vector<CellPlan> chapters(size_t units, int64_t seconds, int32_t minutes) {
    TitleSetPlan set;
    set.titles.resize(1);
    for (size_t i = 0; i < units; ++i) {
        Vobu v;
        v.start = int64_t(i) * 10;
        v.last = v.start + 9;
        v.startPts = int64_t(i) * seconds * 90000;
        v.endPts = v.startPts + seconds * 90000;
        set.titles[0].scan.vobus.push_back(v);
    }
    set.titles[0].scan.sectors = int64_t(units) * 10;
    planTitleSet(set, minutes);
    return set.titles[0].cells;
}

TEST(Chapters, FallEveryIntervalAtMost99) {
    struct Case {
        size_t units;
        int64_t seconds;
        int32_t minutes;
        size_t cells;
        size_t secondCellStart;  // its first unit
    } cases[] = {
        {5, 30, 1, 3, 2},     // 0, 60 and 120 s
        {7, 25, 1, 3, 3},     // 0, 75 and 150 s: the first unit at or after each minute
        {4, 30, 5, 1, 0},     // shorter than a chapter
        {200, 60, 1, 99, 1},  // 200 one-minute units: the 99th chapter holds the rest
    };
    for (const Case& c : cases) {
        const std::vector<CellPlan> cells = chapters(c.units, c.seconds, c.minutes);
        ASSERT_EQ(c.cells, cells.size()) << c.units;
        if (c.cells > 1) {
            EXPECT_EQ(c.secondCellStart, cells[1].firstVobu);
        }
        EXPECT_EQ(0u, cells.front().firstVobu);
        EXPECT_EQ(c.units - 1, cells.back().lastVobu);
        for (size_t k = 1; k < cells.size(); ++k)
            EXPECT_EQ(cells[k - 1].lastVobu + 1, cells[k].firstVobu);
    }
}

TEST(VobFiles, SplitAtTheLargestSizeAndKeepTheDiscOrder) {
    const std::vector<DvdFile> files = dvdFiles(6144, 0, {{12288, kVobFileSectors + 5}, {4096, 3}});
    ASSERT_EQ(9u, files.size());
    const char* names[] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                           "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_0.BUP",
                           "VTS_02_0.IFO", "VTS_02_1.VOB", "VTS_02_0.BUP"};
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(names[i], files[i].name);
    EXPECT_EQ(1073709056, files[3].bytes);
    EXPECT_EQ(5 * 2048, files[4].bytes);
    EXPECT_EQ(12288, files[5].bytes);
    EXPECT_EQ(4096, files[6].bytes);
    EXPECT_EQ(3 * 2048, files[7].bytes);
}

// A descriptor tag's checksum: the bytes 0-3 and 5-15 summed modulo 256.
bool tagChecksumHolds(const uint8_t* tag) {
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = uint8_t(sum + tag[i]);
    return sum == tag[4];
}

TEST(ImageLayout, VolumeStructuresWhereReadersLookForThem) {
    const std::vector<DvdFile> files = dvdFiles(6144, 0, {{12288, 100}});
    const ImageLayout image = layOutImage(files, 981173106);  // 2001-02-03 04:05:06 UTC
    const uint8_t* head = image.head.data();
    auto sector = [&](size_t n) { return head + 2048 * n; };
    EXPECT_EQ(0, std::memcmp(sector(16) + 1, "CD001", 5));
    EXPECT_EQ(0, std::memcmp(sector(18) + 1, "BEA01", 5));
    EXPECT_EQ(0, std::memcmp(sector(19) + 1, "NSR02", 5));
    EXPECT_EQ(0, std::memcmp(sector(20) + 1, "TEA01", 5));
    // The creation time everywhere: ISO 9660, the UDF volume time and set id.
    EXPECT_EQ(0, std::memcmp(sector(16) + 813, "2001020304050600", 16));
    const uint8_t* udf = sector(32);
    const uint8_t udfTime[9] = {0x00, 0x10, 0xD1, 0x07, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(udfTime, udf + 376, 9));
    EXPECT_EQ(8, udf[72]);  // 8-bit characters
    EXPECT_EQ(0, std::memcmp("000000003A7B8372", udf + 73, 16));
    const uint8_t* anchor = sector(256);
    EXPECT_EQ(2, le16(anchor));  // anchor volume descriptor pointer
    EXPECT_TRUE(tagChecksumHolds(anchor));
    EXPECT_EQ(32u, uint32_t(anchor[20] | anchor[21] << 8));
    // Partition at 257: file set, terminator, folders, then one entry per file.
    EXPECT_EQ(256, le16(sector(257)));
    EXPECT_EQ(261, le16(sector(257 + 2)));  // root folder's entry
    EXPECT_EQ(257, le16(sector(257 + 3)));  // its identifiers
    // The head ends where the first file begins; the tail is the closing anchor.
    const size_t firstFile = 257 + 8 + files.size();
    EXPECT_EQ(firstFile * 2048, image.head.size());
    ASSERT_EQ(2048u, image.tail.size());
    EXPECT_EQ(2, le16(image.tail.data()));
    EXPECT_TRUE(tagChecksumHolds(image.tail.data()));
    const size_t totalSectors = firstFile + 3 + 3 + 6 + 100 + 6 + 1;
    EXPECT_EQ(totalSectors - 1, size_t(image.tail[12] | image.tail[13] << 8));
}

TEST(DiscSize, NamesAndSuffixes) {
    using kavelo::cli::parseDiscSize;
    struct Case {
        const char* text;
        int64_t bytes;
    } cases[] = {{"dvd5", 4700000000}, {"dvd9", 8500000000},
                 {"60M", 60 << 20},    {"5M", 5 << 20},
                 {"1G", 1 << 30},      {"123456", 123456},
                 {"7K", 7 << 10},      {"0", 0},
                 {"12X", 0},           {"", 0},
                 {"-5M", 0},           {"99999999999999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(c.bytes, parseDiscSize(c.text)) << c.text;
}

// --chapters: minutes with decimals, 0.01 to 999; 0 (not given) is the default.
TEST(ChapterInterval, DecimalMinutesInRange) {
    struct Case {
        const char* text;
        double minutes;  // 0: refused
    } cases[] = {{"5", 5},   {"0.1", 0.1}, {"0.025", 0.025}, {"999", 999}, {"0.01", 0.01},
                 {"0", 0},   {"0.005", 0}, {"1000", 0},      {"-1", 0},    {"1e1", 0},
                 {"inf", 0}, {"nan", 0},   {"0x10", 0},      {"", 0},      {"1,5", 0}};
    for (const Case& c : cases) {
        kavelo::cli::CliOptions o;
        const std::string error = kavelo::cli::applyDiscValue("--chapters", c.text, o);
        EXPECT_EQ(c.minutes == 0, !error.empty()) << c.text << ": " << error;
        EXPECT_EQ(c.minutes, o.chapterMinutes) << c.text;
    }
}

// Menus: the default for two or more DVD titles, --menu for one, --no-menu
// never; the menu options are for DVDs only.
TEST(MenuOptions, DefaultForSeveralTitlesRefusedElsewhere) {
    struct Case {
        const char* disc;
        size_t inputs;
        std::vector<const char*> flags;  // --menu, --no-menu, or a value option and its value
        bool menu;
        bool refused;
    } cases[] = {{"dvd", 1, {}, false, false},
                 {"dvd", 2, {}, true, false},
                 {"dvd", 1, {"--menu"}, true, false},
                 {"dvd", 3, {"--no-menu"}, false, false},
                 {"dvd", 2, {"--disc-title", "Holiday"}, true, false},
                 {"dvd", 2, {"--menu", "--no-menu"}, false, true},
                 {"vcd", 2, {"--menu"}, false, true},
                 {"svcd", 2, {"--menu-background", "a.png"}, false, true},
                 {nullptr, 2, {"--no-menu"}, false, true}};
    for (const Case& c : cases) {
        std::vector<std::string> args;
        if (c.disc) args = {"--disc", c.disc};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.insert(args.end(), {"-o", std::string(c.disc && c.disc[0] != 'd' ? "f.cue" : "out")});
        for (size_t i = 0; i < c.inputs; ++i) args.push_back("in" + std::to_string(i) + ".avi");
        const kavelo::cli::ParseResult r = kavelo::cli::parseCommandLine(args);
        std::string trace;
        for (const std::string& a : args) trace += a + " ";
        EXPECT_EQ(c.refused, !r.error.empty()) << trace << r.error;
        if (!c.refused) {
            EXPECT_EQ(c.menu, kavelo::cli::wantsMenu(r.options)) << trace;
        }
    }
}

}  // namespace
