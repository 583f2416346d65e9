// Byte layouts of the DVD structures against hand-computed values: playback
// times, navigation packs and their search information, the VOB split and
// the image's volume structures; and the disc sizes kavelo-convert accepts.
#include <gtest/gtest.h>

#include <cstring>

#include "disc/dvd/dvd_output.h"
#include "disc/dvd/dvd_time.h"
#include "disc/dvd/nav_pack.h"
#include "disc/dvd/title_set.h"
#include "disc_options.h"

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

TEST(SearchInformation, PointsAtTheUnitHoldingTheTime) {
    const TitleScan t = tenUnits();
    constexpr uint32_t kNone = 0x3FFFFFFF, kFound = 0x80000000;
    struct Case {
        size_t from;
        int32_t halfSeconds;
        uint32_t expected;
    } cases[] = {
        {0, 1, kFound | 7},   {0, 2, kFound | 20},   {3, 4, kFound | (95 - 31)},
        {3, -1, kFound | 11}, {3, -3, kFound | 31},  {0, -1, kNone},
        {9, 1, kNone},        {0, 9, kFound | 140},  {0, 10, kNone},
        {5, 240, kNone},      {9, -9, kFound | 140},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, searchOffset(t.vobus, c.from, c.halfSeconds))
            << c.from << " " << c.halfSeconds;
}

TEST(NavigationPack, FieldsAtTheirOffsets) {
    const TitleScan t = tenUnits();
    std::vector<uint8_t> sector(2048, 0);
    NavPlace place{&t, 3, 1000, 2, 4, 45000};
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
    const std::vector<DvdFile> files = dvdFiles(6144, {{12288, kVobFileSectors + 5}, {4096, 3}});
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
    const std::vector<DvdFile> files = dvdFiles(6144, {{12288, 100}});
    const ImageLayout image = layOutImage(files);
    const uint8_t* head = image.head.data();
    auto sector = [&](size_t n) { return head + 2048 * n; };
    EXPECT_EQ(0, std::memcmp(sector(16) + 1, "CD001", 5));
    EXPECT_EQ(0, std::memcmp(sector(18) + 1, "BEA01", 5));
    EXPECT_EQ(0, std::memcmp(sector(19) + 1, "NSR02", 5));
    EXPECT_EQ(0, std::memcmp(sector(20) + 1, "TEA01", 5));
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

}  // namespace
