// The control files' bytes against hand-computed layouts, and how a film is
// spread over discs.
#include "disc/cd/vcd_files.h"

#include <gtest/gtest.h>

#include "disc/cd/cd_image.h"
#include "disc/cd/cd_split.h"

namespace {

using namespace morvane::disc;
using Bytes = std::vector<uint8_t>;

Bytes at(const FileBytes& f, size_t from, size_t n) {
    return Bytes(f.begin() + long(from), f.begin() + long(from + n));
}

VcdDisc twoTrackDisc(CdFormat format) {
    VcdDisc d;
    d.format = format;
    d.album = "ALBUM";
    d.volumes = 3;
    d.volume = 2;
    // Track 2 at disc sector 450 (00:08:00 with the lead-in), track 3 at 4600.
    d.tracks = {{450, 480, 61.5, true}, {4600, 4630, 2.0, false}};
    d.entries = {{2, 480}, {2, 1234}, {3, 4630}};
    d.scanPoints = {480, 520, 4630};
    return d;
}

TEST(VcdFiles, InfoNamesTheDiscItsVolumesAndPalTracks) {
    const FileBytes info = makeInfo(twoTrackDisc(CdFormat::VideoCd), 32);
    ASSERT_EQ(info.size(), 2048u);
    EXPECT_EQ(std::string(info.begin(), info.begin() + 8), "VIDEO_CD");
    EXPECT_EQ(at(info, 8, 2), (Bytes{2, 0}));
    EXPECT_EQ(std::string(info.begin() + 10, info.begin() + 26), "ALBUM           ");
    EXPECT_EQ(at(info, 26, 4), (Bytes{0, 3, 0, 2}));
    EXPECT_EQ(at(info, 30, 2), (Bytes{0x01, 0}));  // only the first track is PAL
    EXPECT_EQ(at(info, 44, 4), (Bytes{0, 0, 0, 32}));
    EXPECT_EQ(at(info, 48, 8), (Bytes{0, 0, 0, 8, 0, 1, 0, 0}));

    const FileBytes svcd = makeInfo(twoTrackDisc(CdFormat::SuperVcd), 32);
    EXPECT_EQ(std::string(svcd.begin(), svcd.begin() + 8), "SUPERVCD");
    EXPECT_EQ(svcd[8], 1);
}

TEST(VcdFiles, EntriesGiveTrackAndAddressInBcd) {
    const FileBytes e = makeEntries(twoTrackDisc(CdFormat::VideoCd));
    EXPECT_EQ(std::string(e.begin(), e.begin() + 8), "ENTRYVCD");
    EXPECT_EQ(at(e, 8, 4), (Bytes{2, 0, 0, 3}));
    // 480 + 150 = 630 = 0:08:30; 1234 + 150 = 1384 = 0:18:34; 4630 + 150 = 4780 = 1:03:55
    EXPECT_EQ(at(e, 12, 12),
              (Bytes{0x02, 0x00, 0x08, 0x30, 0x02, 0x00, 0x18, 0x34, 0x03, 0x01, 0x03, 0x55}));
    EXPECT_EQ(e[24], 0);
    EXPECT_EQ(makeEntries(twoTrackDisc(CdFormat::SuperVcd))[8], 1);
}

TEST(VcdFiles, PlayListPlaysTheTracksInOrderThenEnds) {
    const FileBytes psd = makePsd(twoTrackDisc(CdFormat::VideoCd));
    // 14 + 2 x 2 = 18 bytes, padded to 24, then the 8-byte end list at offset 24 (3 x 8).
    ASSERT_EQ(psd.size(), 32u);
    // List 1, no previous, next at 24 / 8 = 3, no return, 63.5 s x 15 = 952 (0x3B8) in
    // fifteenths, no waits, play items 2 and 3.
    EXPECT_EQ(at(psd, 0, 18),
              (Bytes{0x10, 2, 0, 1, 0xFF, 0xFF, 0, 3, 0xFF, 0xFF, 0x03, 0xB8, 0, 0, 0, 2, 0, 3}));
    EXPECT_EQ(psd[24], 0x1F);
    const FileBytes lot = makeLot();
    ASSERT_EQ(lot.size(), 32u * 2048);
    EXPECT_EQ(at(lot, 0, 6), (Bytes{0, 0, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(lot.back(), 0xFF);
}

TEST(VcdFiles, SuperVcdTracksAndSearchPoints) {
    const VcdDisc d = twoTrackDisc(CdFormat::SuperVcd);
    const FileBytes t = makeTracks(d);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 8), "TRACKSVD");
    // 61.5 s = 1:01:37 (37.5 frames rounds to 38); 2 s = 0:02:00; PAL 0x1D, NTSC 0x0D.
    EXPECT_EQ(at(t, 8, 11), (Bytes{1, 0, 2, 0x01, 0x01, 0x38, 0x00, 0x02, 0x00, 0x1D, 0x0D}));
    const FileBytes s = makeSearch(d);
    ASSERT_EQ(s.size(), 13u + 9);
    EXPECT_EQ(std::string(s.begin(), s.begin() + 8), "SEARCHSV");
    EXPECT_EQ(at(s, 8, 5), (Bytes{1, 0, 0, 3, 1}));
    // 520 + 150 = 670 = 0:08:70
    EXPECT_EQ(at(s, 13, 9), (Bytes{0x00, 0x08, 0x30, 0x00, 0x08, 0x70, 0x01, 0x03, 0x55}));
}

// A title of GOPs of gopPacks packs each, half a second apiece, after two
// opening packs and before the program end's pack.
CdTrackSource title(size_t gops, uint32_t gopPacks) {
    ProgramScan scan;
    scan.pictureRate = 25;
    scan.packs.assign(2 + gops * gopPacks + 1, PackKind::Video);
    scan.packs[0] = scan.packs[1] = PackKind::Empty;
    for (size_t g = 0; g < gops; ++g)
        scan.gops.push_back({uint32_t(2 + g * gopPacks), 0.5 * double(g)});
    scan.seconds = 0.5 * double(gops);
    scan.programEnd = true;
    return titleSource("t.mpg", scan);
}

TEST(CdSplit, CutsAtTheLastGopThatFitsAndLosesNoPack) {
    // One VideoCD track costs 300 (track 1) + 150 + 30 + 45 sectors beside its packs.
    const CdTrackSource film = title(100, 40);  // 4003 packs
    EXPECT_EQ(cdImageSectors(CdFormat::VideoCd, {film}), 300u + 225 + 4003);
    std::vector<CdDiscTracks> discs;
    std::string error;
    // 1525 sectors leave 1000 for packs: 24 GOPs with the 2 opening packs in
    // front and the program end after; the last disc holds the 4 GOPs left.
    ASSERT_TRUE(planCdDiscs(CdFormat::VideoCd, {film}, 1525, discs, error)) << error;
    ASSERT_EQ(discs.size(), 5u);
    uint32_t next = 0;
    for (size_t d = 0; d < discs.size(); ++d) {
        ASSERT_EQ(discs[d].size(), 1u);
        const CdTrackSource& part = discs[d][0];
        EXPECT_EQ(part.firstPack, next);
        next += uint32_t(part.scan.packs.size());
        EXPECT_LE(cdImageSectors(CdFormat::VideoCd, discs[d]), 1525u);
        EXPECT_EQ(part.leadPacks, d == 0 ? 0u : 2u);
        EXPECT_EQ(part.closing, d + 1 < discs.size());
        EXPECT_EQ(part.scan.gops[0].seconds, 0);
        EXPECT_EQ(gopPack(part, 0), 2u);  // after the opening packs, first or repeated
    }
    EXPECT_EQ(next, 4003u);
    EXPECT_EQ(trackPacks(discs[0][0]), 963u);
    EXPECT_EQ(trackPacks(discs[1][0]), 963u);
    EXPECT_EQ(trackPacks(discs[4][0]), 2u + 160 + 1);
    EXPECT_DOUBLE_EQ(discs[0][0].scan.seconds, 12.0);
    EXPECT_EQ(discs[1][0].firstPack, 962u);
}

TEST(CdSplit, TitlesShareADiscUntilOneMustBeCut) {
    std::vector<CdDiscTracks> discs;
    std::string error;
    const CdTrackSource a = title(10, 40), b = title(30, 40);  // 403 and 1203 packs
    // a: 300 + 225 + 403 = 928; then b's 2 + 16 x 40 packs and its end: 928 + 225 + 643 = 1796.
    ASSERT_TRUE(planCdDiscs(CdFormat::VideoCd, {a, b}, 1800, discs, error));
    ASSERT_EQ(discs.size(), 2u);
    ASSERT_EQ(discs[0].size(), 2u);
    EXPECT_FALSE(discs[0][0].closing);
    EXPECT_EQ(discs[0][1].scan.packs.size(), 642u);
    EXPECT_TRUE(discs[0][1].closing);
    EXPECT_EQ(discs[1][0].firstPack, 642u);
    EXPECT_EQ(discs[1][0].leadPacks, 2u);
}

TEST(CdSplit, RefusesADiscThatCannotHoldOneGop) {
    std::vector<CdDiscTracks> discs;
    std::string error;
    EXPECT_FALSE(planCdDiscs(CdFormat::VideoCd, {title(4, 40)}, 560, discs, error));
    EXPECT_NE(error.find("560 sectors"), std::string::npos) << error;
}

}  // namespace
