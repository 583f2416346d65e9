// Byte layouts of packs, system headers, PES packets, padding, navigation
// packs, program ends and sector addresses against hand-computed bytes.
#include "mux/pack_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mux/scan_offsets.h"
#include "mux/timecode.h"

namespace morvane {
namespace {

using B = std::vector<uint8_t>;

B prefix(const B& v, size_t n) { return B(v.begin(), v.begin() + static_cast<long>(n)); }
// The caller must make sure that from + n bytes exist; the iterators are not checked.
B slice(const B& v, size_t from, size_t n) {
    return B(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

constexpr double kOneSecond = 27000000;  // 90 kHz base 90000 = 0x15F90

TEST(PackFormat, PackHeaders) {
    // The last three bytes hold the mux rate between marker bits: 3528 = 27 x 128 + 72 gives 0x1B,
    // then 72 x 2 + 1 = 0x91.
    EXPECT_EQ(MakePackHeader(kOneSecond, 3528, false).bytes,
              (B{0, 0, 1, 0xBA, 0x21, 0x00, 0x05, 0xBF, 0x21, 0x80, 0x1B, 0x91}));
    // 27 MHz extension 150, mux rate 25200.
    EXPECT_EQ(MakePackHeader(kOneSecond + 150, 25200, true).bytes,
              (B{0, 0, 1, 0xBA, 0x44, 0x00, 0x16, 0xFC, 0x85, 0x2D, 0x01, 0x89, 0xC3, 0xF8}));
    // Bit 32 of the base lands in the top bits.
    EXPECT_EQ(MakePackHeader(4294967296.0 * 300, 3528, false).bytes[4], 0x29);
}

TEST(PackFormat, SystemHeaders) {
    SystemHeaderFields f;
    f.rateBound = 3528;
    f.audioBound = 1;
    f.csps = f.audioLock = f.videoLock = true;
    f.video = {0xE0, 1, 46};
    f.audio = {0xC0, 0, 32};
    f.secondAudio = {0xC1, 0, 32};
    // streamSet is a bit mask: 1 video, 2 audio, 4 second audio. The bounds follow the streams
    // listed, so the audio bound is 0 here although audioBound is 1, and the next header has a
    // video bound of 0.
    f.streamSet = 1;  // VideoCD opening sector: video only
    EXPECT_EQ(MakeSystemHeader(f),
              (B{0, 0, 1, 0xBB, 0, 9, 0x80, 0x1B, 0x91, 0x01, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E}));
    f.streamSet = 2;  // second opening sector: audio only
    EXPECT_EQ(MakeSystemHeader(f),
              (B{0, 0, 1, 0xBB, 0, 9, 0x80, 0x1B, 0x91, 0x05, 0xE0, 0xFF, 0xC0, 0xC0, 0x20}));
    // With all three streams the length is 6 + 3 x 3 = 15, and the audio bound reads 2 (0x08), one
    // for each audio stream.
    f.streamSet = 7;
    f.mpeg2 = true;
    f.csps = f.audioLock = f.videoLock = false;
    f.rateBound = 25200;
    EXPECT_EQ(MakeSystemHeader(f),
              (B{0,    0,    1,    0xBB, 0,    15,   0x80, 0xC4, 0xE1, 0x08, 0x21,
                 0x7F, 0xE0, 0xE0, 0x2E, 0xC0, 0xC0, 0x20, 0xC1, 0xC0, 0x20}));
}

// Buffer scale 1 counts in 1024 bytes, so 46 means 47104 bytes. The DTS is 90000 - 86400 = 3600
// ticks before the PTS, one picture at 25 Hz.
SectorRequest videoRequest(bool mpeg2) {
    SectorRequest r;
    r.mpeg2 = mpeg2;
    r.streamId = 0xE0;
    r.bufferScale = 1;
    r.bufferSize = 46;
    r.pts = kOneSecond;
    r.dts = 25920000;  // base 86400
    return r;
}

// The high nibble of the first byte tells what follows: 3 for a PTS with a DTS behind it, 2 for a
// PTS alone. The DTS itself starts with nibble 1.
const B kPtsDts = {0x31, 0x00, 0x05, 0xBF, 0x21, 0x11, 0x00, 0x05, 0xA3, 0x01};
const B kPtsOnly = {0x21, 0x00, 0x05, 0xBF, 0x21};

// Fields that are left out become leading 0xFF bytes, so a video header always takes 2 + 5 + 5 =
// 12 bytes and an audio header 2 + 5 = 7. The room for data then does not depend on which stamps a
// packet carries.
TEST(PackFormat, Mpeg1PesHeadersKeepTheirSize) {
    struct Case {
        uint8_t id;
        bool std;
        TimeStamps stamps;
        B header;  // after the length field
    };
    const B ff(16, 0xFF);
    const Case cases[] = {
        {0xE0, true, TimeStamps::PtsDts,
         [&] {
             B h{0x60, 0x2E};
             h.insert(h.end(), kPtsDts.begin(), kPtsDts.end());
             return h;
         }()},
        {0xE0, false, TimeStamps::Pts,
         [&] {
             B h(7, 0xFF);
             h.insert(h.end(), kPtsOnly.begin(), kPtsOnly.end());
             return h;
         }()},
        {0xE0, false, TimeStamps::None,
         [&] {
             B h(11, 0xFF);
             h.push_back(0x0F);
             return h;
         }()},
        {0xC0, true, TimeStamps::Pts,
         [&] {
             B h{0x40, 0x20};
             h.insert(h.end(), kPtsOnly.begin(), kPtsOnly.end());
             return h;
         }()},
        {0xC0, false, TimeStamps::None,
         [&] {
             B h(6, 0xFF);
             h.push_back(0x0F);
             return h;
         }()},
    };
    for (const Case& c : cases) {
        SectorRequest r = videoRequest(false);
        r.streamId = c.id;
        // Audio buffers count in units of 128 bytes (scale 0), so 32 means 4096 bytes and the STD
        // field starts with 0x40 instead of 0x60.
        if (c.id == 0xC0) r.bufferScale = 0, r.bufferSize = 32;
        r.writeStd = c.std;
        r.stamps = c.stamps;
        // Capacity equals the data size, so there is no spare space and the only 0xFF bytes are
        // those that replace missing fields.
        r.capacity = 10;
        B data(10, 0xAA), sector;
        BuildSector(r, data, sector);
        const size_t part = c.id == 0xE0 ? 12 : 7;
        ASSERT_EQ(sector.size(), 6 + part + 10);
        EXPECT_EQ(prefix(sector, 6), (B{0, 0, 1, c.id, 0, static_cast<uint8_t>(part + 10)}));
        EXPECT_EQ(slice(sector, 6, part), c.header) << int(c.id) << " " << int(c.stamps);
        EXPECT_EQ(sector.back(), 0xAA);
    }
}

TEST(PackFormat, SpareSpaceBecomesStuffingOrPadding) {
    SectorRequest r = videoRequest(false);
    r.writeStd = true;
    r.stamps = TimeStamps::PtsDts;
    B data(10, 0xAA), sector;
    // A padding packet needs six bytes for its start code and length alone, so three spare bytes
    // cannot hold one. They count as part of the video packet: 12 + 3 + 10 = 25.
    r.capacity = 13;  // 3 spare bytes: header stuffing
    BuildSector(r, data, sector);
    ASSERT_EQ(sector.size(), 18u + 13);
    EXPECT_EQ(prefix(sector, 9), (B{0, 0, 1, 0xE0, 0, 25, 0xFF, 0xFF, 0xFF}));
    r.capacity = 17;  // 7 spare bytes: a padding packet follows
    // The data is refilled before each build, so nothing a build does to its input can affect the
    // next check.
    data.assign(10, 0xAA);
    BuildSector(r, data, sector);
    ASSERT_EQ(sector.size(), 18u + 17);
    // The padding lies outside the video packet, whose length falls back to 12 + 10 = 22. It
    // starts at 6 + 12 + 10 = 28.
    EXPECT_EQ(slice(sector, 4, 2), (B{0, 22}));
    EXPECT_EQ(slice(sector, 28, 7), (B{0, 0, 1, 0xBE, 0, 1, 0x0F}));
    // MPEG-2: 7 spare bytes give a padding packet of 0xFF only.
    r.mpeg2 = true;
    data.assign(10, 0xAA);
    BuildSector(r, data, sector);
    ASSERT_EQ(sector.size(), 22u + 17);
    EXPECT_EQ(slice(sector, 32, 7), (B{0, 0, 1, 0xBE, 0, 1, 0xFF}));
}

TEST(PackFormat, Mpeg2PesHeaders) {
    SectorRequest r = videoRequest(true);
    r.writeStd = true;
    r.stamps = TimeStamps::PtsDts;
    r.capacity = 4;
    r.originalCopy = true;
    B data(4, 0xAA), sector;
    BuildSector(r, data, sector);
    // The flag byte 0xC1 announces PTS, DTS and an extension; the low bit of 0x81 is originalCopy.
    // The header data takes 10 bytes of stamps + 3 of STD extension = 13, and the packet length is
    // 3 + 13 + 4 = 20.
    B expect{0, 0, 1, 0xE0, 0, 20, 0x81, 0xC1, 13};
    expect.insert(expect.end(), kPtsDts.begin(), kPtsDts.end());
    expect.insert(expect.end(), {0x1E, 0x60, 0x2E, 0xAA, 0xAA, 0xAA, 0xAA});
    EXPECT_EQ(sector, expect);

    // A B picture (PTS only), no STD field: 8 stuffing bytes.
    r.writeStd = false;
    r.originalCopy = false;
    r.stamps = TimeStamps::Pts;
    data.assign(4, 0xAA);
    BuildSector(r, data, sector);
    // The header data length stays 13 with 5 bytes used and 8 of stuffing, so the payload begins
    // at the same place as with both stamps.
    expect = {0, 0, 1, 0xE0, 0, 20, 0x80, 0x80, 13};
    expect.insert(expect.end(), kPtsOnly.begin(), kPtsOnly.end());
    expect.insert(expect.end(), 8, 0xFF);
    expect.insert(expect.end(), 4, 0xAA);
    EXPECT_EQ(sector, expect);

    // Audio without a time stamp, with the STD field: 5 stuffing bytes, length 8.
    r.streamId = 0xC0;
    r.bufferScale = 0;
    r.bufferSize = 32;
    r.writeStd = true;
    r.stamps = TimeStamps::None;
    data.assign(4, 0xAA);
    BuildSector(r, data, sector);
    // Audio reserves 8 bytes, enough for a PTS and the STD extension. It has no room set aside for
    // a DTS.
    expect = {0, 0, 1, 0xC0, 0, 15, 0x80, 0x01, 8, 0x1E, 0x40, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    expect.insert(expect.end(), 4, 0xAA);
    EXPECT_EQ(sector, expect);
}

TEST(PackFormat, Ac3PacketFields) {
    SectorRequest r;
    r.mpeg2 = true;
    r.streamId = 0xBD;
    r.subStreamId = 0x80;
    r.stamps = TimeStamps::Pts;
    r.pts = kOneSecond;
    r.capacity = 12;
    // The sync words 0B 77 at indexes 3 and 8 are what the frame count of 2 comes from.
    B data{1, 2, 3, 0x0B, 0x77, 5, 6, 7, 0x0B, 0x77, 9, 10}, sector;
    BuildSector(r, data, sector);
    // 17-byte header, then sub-stream, 2 frames, first access unit at 1 + 3.
    ASSERT_EQ(sector.size(), 17u + 4 + 12);
    EXPECT_EQ(slice(sector, 4, 2), (B{0, 11 + 4 + 12}));
    EXPECT_EQ(slice(sector, 17, 4), (B{0x80, 2, 0, 4}));
    // No frame starts in this data, so the count and the pointer are both 0. The pointer counts
    // from 1, which keeps 0 free for this case.
    data.assign(12, 0x11);
    BuildSector(r, data, sector);
    EXPECT_EQ(slice(sector, 17, 4), (B{0x80, 0, 0, 0}));
}

TEST(PackFormat, EndCodeAndBrokenLink) {
    SectorRequest r = videoRequest(false);
    r.capacity = 20;
    r.endCode = true;
    r.brokenLink = true;
    B data{0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40, 0, 0, 1, 0}, sector;
    BuildSector(r, data, sector);
    // 8 spare bytes: the sequence end code takes 4, header stuffing the other 4.
    ASSERT_EQ(sector.size(), 18u + 20);
    // The GOP header sits behind 18 header bytes and 4 of stuffing. Its eighth byte goes from 0x40
    // to 0x60, which shows that the bit is added and not written over closed_gop.
    EXPECT_EQ(sector[18 + 4 + 7], 0x60);  // closed_gop kept, broken_link set
    EXPECT_EQ(slice(sector, sector.size() - 4, 4), (B{0, 0, 1, 0xB7}));
}

TEST(PackFormat, PaddingSectors) {
    SectorRequest r;
    PackHeader pack = MakePackHeader(0, 3528, false);
    r.pack = &pack;
    // The padding packet fills the space of a video packet, header included, so the sector keeps
    // its usual size. Its length is 2279 + 12 = 2291 = 0x08F3.
    r.capacity = 2279;
    B sector;
    BuildPaddingSector(r, sector);
    ASSERT_EQ(sector.size(), 12u + 2279 + 18);
    EXPECT_EQ(slice(sector, 12, 7), (B{0, 0, 1, 0xBE, 0x08, 0xF3, 0x0F}));
    EXPECT_EQ(sector.back(), 0xFF);
    r.audioOnlyPadding = true;
    // Audio headers are 5 bytes shorter, so the packet shrinks to 2279 + 13. The 20 zero bytes
    // follow it and bring the sector to 2324.
    r.zeroFill = 20;
    BuildPaddingSector(r, sector);
    ASSERT_EQ(sector.size(), 12u + 2279 + 13 + 20);
    EXPECT_EQ(sector.back(), 0);
    r.mpeg2 = true;
    // Without a pack header the sector starts directly with the padding packet: 22 + 100 = 122
    // bytes, of which the length field counts 116.
    r.pack = nullptr;
    r.audioOnlyPadding = false;
    r.zeroFill = 0;
    r.capacity = 100;
    BuildPaddingSector(r, sector);
    EXPECT_EQ(prefix(sector, 7), (B{0, 0, 1, 0xBE, 0, 116, 0xFF}));
    EXPECT_EQ(sector.size(), 122u);
}

TEST(PackFormat, NavigationPack) {
    B nav;
    MakeNavigationPack(kOneSecond, 25200, 2048, true, nav);
    ASSERT_EQ(nav.size(), 2048u);
    // The system header follows the 14-byte pack header and lists four streams: 6 + 4 x 3 = 18.
    EXPECT_EQ(slice(nav, 14, 24),
              (B{0,    0,    1,    0xBB, 0,    18,   0x80, 0xC4, 0xE1, 0x04, 0xE1, 0x7F,
                 0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02}));
    // The two private stream 2 packets must end on exact boundaries: 38 + 6 + 980 = 1024 and 1024
    // + 6 + 1018 = 2048.
    EXPECT_EQ(slice(nav, 38, 6), (B{0, 0, 1, 0xBF, 0x03, 0xD4}));
    EXPECT_EQ(slice(nav, 1024, 6), (B{0, 0, 1, 0xBF, 0x03, 0xFA}));
    MakeNavigationPack(kOneSecond, 25200, 2048, false, nav);
    ASSERT_EQ(nav.size(), 2048u);
    // Without navigation data, one padding packet takes the place of both: 38 + 6 + 2004 = 2048.
    EXPECT_EQ(slice(nav, 38, 7), (B{0, 0, 1, 0xBE, 0x07, 0xD4, 0xFF}));
}

TEST(PackFormat, ProgramEnds) {
    B end;
    // The capacity is that of a normal video sector (12 + 18 + 2294 = 2324). The end code has to
    // fit inside that size, which leaves 2324 - 12 - 6 - 4 = 2302 bytes of padding.
    MakeProgramEndSector(MakePackHeader(0, 3528, false), false, 2294, end);
    ASSERT_EQ(end.size(), 2324u);
    EXPECT_EQ(slice(end, 12, 7), (B{0, 0, 1, 0xBE, 0x08, 0xFE, 0x0F}));
    EXPECT_EQ(slice(end, 2320, 4), (B{0, 0, 1, 0xB9}));
    MakeProgramEndSector(MakePackHeader(0, 25200, true), true, 2012, end);
    ASSERT_EQ(end.size(), 2048u);
    EXPECT_EQ(slice(end, 14, 6), (B{0, 0, 1, 0xBE, 0x07, 0xE8}));
    EXPECT_EQ(slice(end, 2044, 4), (B{0, 0, 1, 0xB9}));
}

TEST(PackFormat, SectorAddresses) {
    struct Case {
        uint32_t sector;
        B bytes;
    };
    // Addresses are minutes, seconds and sectors at 75 per second, in BCD, with the top bit set in
    // the last two bytes. Sector 4499 is 0 min 59 s 74, so 0x59 and 0x74 become 0xD9 and 0xF4; one
    // sector later the minute changes.
    const Case cases[] = {{0, {0x00, 0x80, 0x80}},    {75, {0x00, 0x81, 0x80}},
                          {4500, {0x01, 0x80, 0x80}}, {4950, {0x01, 0x86, 0x80}},
                          {5000, {0x01, 0x86, 0xD0}},  // 4500 + 6 x 75 + 50
                          {4499, {0x00, 0xD9, 0xF4}}};
    for (const Case& c : cases) {
        uint8_t a[3];
        sectorAddress(c.sector, a);
        EXPECT_EQ(B(a, a + 3), c.bytes) << c.sector;
    }
}

TEST(PackFormat, TimecodeRoundTrip) {
    // About 2.6 x 10^12, well below 2^53, so a double holds it exactly and the round trip can be
    // compared without a tolerance.
    const double ticks = 8589934591.0 * 300 + 299;  // largest 33-bit base, top extension
    Timecode t = toTimecode(ticks, true);
    EXPECT_EQ(t.baseMsb, 1u);
    EXPECT_EQ(t.base, 0xFFFFFFFFu);
    EXPECT_EQ(t.extension, 299u);
    EXPECT_EQ(toTicks(t), ticks);
    // Without the extension the remainder of 299 ticks is dropped.
    EXPECT_EQ(toTimecode(ticks, false).extension, 0u);
    // The sign is kept in its own field and has to survive the way back to ticks.
    Timecode n = toTimecode(-27000000, true);
    EXPECT_EQ(n.negative, 1u);
    EXPECT_EQ(toTicks(n), -27000000);
}

}  // namespace
}  // namespace morvane
