// Pack clocks and the audio edits of a cut, on hand-made packs.
#include "disc/cd/packet.h"

#include <gtest/gtest.h>

#include "disc/cd/pack_clock.h"

namespace {

using namespace morvane::disc;
using Bytes = std::vector<uint8_t>;

// MPEG-1 pack header (SCR 0, mux rate 3528), then an audio packet with an
// STD field and a PTS, then payload, filling size bytes.
Bytes mpeg1AudioPack(const Bytes& payload, size_t size = 200) {
    Bytes p = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91};
    const size_t length = 2 + 5 + payload.size();
    p.insert(p.end(),
             {0, 0, 1, 0xC0, uint8_t(length >> 8), uint8_t(length), 0x40, 0x20, 0x21, 0, 1, 0, 1});
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(size, 0xEE);
    return p;
}

// MPEG-2 pack header, then an audio PES packet with a PTS.
Bytes mpeg2AudioPack(const Bytes& payload) {
    Bytes p = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x00, 0x6C, 0xF3, 0xF8};
    const size_t length = 3 + 5 + payload.size();
    p.insert(p.end(), {0, 0, 1, 0xC0, uint8_t(length >> 8), uint8_t(length), 0x81, 0x80, 5, 0x21, 0,
                       1, 0, 1});
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(200, 0xEE);
    return p;
}

Bytes frameAfter(size_t skip) {
    Bytes b(skip, 0x11);
    b.insert(b.end(), {0xFF, 0xFD, 0xB0, 0x00, 0x55, 0x66});
    return b;
}

TEST(PackClock, ReadsAndWritesBothHeaders) {
    PackClock c;
    Bytes one = mpeg1AudioPack({});
    ASSERT_TRUE(readPackClock(one.data(), c));
    EXPECT_FALSE(c.mpeg2);
    EXPECT_EQ(c.scr, 0u);
    EXPECT_EQ(c.muxRate, 3528u);
    // 2324 bytes at 176 400 bytes/s: 1185.7 periods of 90 kHz, rounded up.
    EXPECT_EQ(packTicks(c, 2324), 1186u * 300);
    c.scr = 123456789ull * 300;
    writePackClock(one.data(), c);
    PackClock back;
    ASSERT_TRUE(readPackClock(one.data(), back));
    EXPECT_EQ(back.scr, c.scr);
    EXPECT_EQ(back.muxRate, 3528u);

    Bytes two = mpeg2AudioPack({});
    ASSERT_TRUE(readPackClock(two.data(), c));
    EXPECT_TRUE(c.mpeg2);
    EXPECT_EQ(c.muxRate, 6972u);
    c.scr = 8589934591ull * 300 + 299;  // the largest base and extension
    writePackClock(two.data(), c);
    ASSERT_TRUE(readPackClock(two.data(), back));
    EXPECT_EQ(back.scr, c.scr);
    EXPECT_EQ(two[13], 0xF8);
    EXPECT_FALSE(readPackClock(Bytes(16, 0).data(), back));
}

TEST(PacketEdit, SoundStartsAtTheFirstWholeFrame) {
    struct Case {
        const char* name;
        bool mpeg2;
        size_t skip;
    };
    for (const Case& c : {Case{"MPEG-1 whole", false, 0}, Case{"MPEG-1 stuffing", false, 3},
                          Case{"MPEG-1 padding", false, 40}, Case{"MPEG-2 stuffing", true, 5},
                          Case{"MPEG-2 padding", true, 6}}) {
        SCOPED_TRACE(c.name);
        Bytes pack =
            c.mpeg2 ? mpeg2AudioPack(frameAfter(c.skip)) : mpeg1AudioPack(frameAfter(c.skip));
        const Bytes before = pack;
        keepPayload(pack.data(), pack.size(), c.skip, SIZE_MAX, kKeepPts);
        ASSERT_EQ(pack.size(), before.size());
        Packet k;
        ASSERT_TRUE(firstPacket(pack.data(), pack.size(), k));
        EXPECT_EQ(k.id, 0xC0);
        EXPECT_EQ(packetPts(pack.data(), k), 0);  // the hand-made packs' PTS, kept
        // The payload now starts at the frame header and ends where it did.
        EXPECT_EQ(pack[k.start + k.header], 0xFF);
        EXPECT_EQ(pack[k.start + k.header + 1], 0xFD);
        EXPECT_EQ(k.length - k.header, 6u);
        const size_t end = k.start + k.length;
        if (c.skip > 5) {
            EXPECT_EQ(Bytes(pack.begin() + long(end), pack.begin() + long(end + 4)),
                      (Bytes{0, 0, 1, 0xBE}));
            EXPECT_EQ(size_t(pack[end + 4] << 8 | pack[end + 5]), c.skip - 6);
        }
        // What follows the packet's old end is untouched.
        const size_t oldEnd = k.start + (c.mpeg2 ? 14 : 13) + c.skip + 6;
        EXPECT_EQ(Bytes(pack.begin() + long(oldEnd), pack.end()),
                  Bytes(before.begin() + long(oldEnd), before.end()));
    }
}

// The bytes a part keeps, their time stamp, and the stuffing or padding
// that takes the place of the rest, byte for byte.
TEST(PacketEdit, KeptBytesAndTheirStamp) {
    const Bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* name;
        bool mpeg2;
        size_t from, to;
        int64_t pts;
        Bytes packet;  // the whole first packet after the edit
    };
    const Case cases[] = {
        {"MPEG-1 head, new stamp", false, 0, 7, 0x12345678, {0,    0,    1,    0xC0, 0,    17,
                                                             0xFF, 0xFF, 0xFF, 0x40, 0x20, 0x21,
                                                             0x48, 0xD1, 0xAC, 0xF1, 1,    2,
                                                             3,    4,    5,    6,    7}},
        {"MPEG-1 tail, no stamp",
         false,
         4,
         10,
         kNoPts,
         {0, 0, 1, 0xC0, 0, 9, 0x40, 0x20, 0x0F, 5, 6, 7, 8, 9, 10}},
        {"MPEG-2 middle, padding after",
         true,
         2,
         3,
         kKeepPts,
         {0, 0, 1, 0xC0, 0, 9, 0x81, 0x80, 5, 0x21, 0, 1, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pack = c.mpeg2 ? mpeg2AudioPack(payload) : mpeg1AudioPack(payload);
        const size_t at = c.mpeg2 ? 14 : 12;
        const size_t length = 6 + (pack[at + 4] << 8 | pack[at + 5]);
        keepPayload(pack.data(), pack.size(), c.from, c.to, c.pts);
        EXPECT_EQ(Bytes(pack.begin() + long(at), pack.begin() + long(at + c.packet.size())),
                  c.packet);
        const size_t gap = length - c.packet.size();
        if (gap > 5) {
            EXPECT_EQ(Bytes(pack.begin() + long(at + c.packet.size()),
                            pack.begin() + long(at + c.packet.size() + 6)),
                      (Bytes{0, 0, 1, 0xBE, 0, uint8_t(gap - 6)}));
        }
    }
}

TEST(PacketEdit, NothingKeptBecomesPadding) {
    Bytes pack = mpeg1AudioPack(Bytes(30, 0x11));
    keepPayload(pack.data(), pack.size(), 10, 10, kKeepPts);
    EXPECT_EQ(pack[12 + 3], 0xBE);
}

TEST(PacketEdit, LayerTwoFrameSizes) {
    // 224 kbit/s at 44.1 kHz: 731 bytes, 732 with the padding bit; 48 kHz 384 kbit/s:
    // 1152; an MPEG-2 half rate (24 kHz, 160 kbit/s) 960; Layer III is not followed.
    struct Case {
        Bytes header;
        size_t bytes;
        int rate;
    };
    const Case cases[] = {{{0xFF, 0xFD, 0xB0}, 731, 44100},  {{0xFF, 0xFD, 0xB2}, 732, 44100},
                          {{0xFF, 0xFD, 0xE4}, 1152, 48000}, {{0xFF, 0xF5, 0xE4}, 960, 24000},
                          {{0xFF, 0xFB, 0xB0}, 0, 0},        {{0x11, 0xFD, 0xB0}, 0, 0}};
    for (const Case& c : cases) {
        const AudioFrameSize f = audioFrameOf(c.header.data());
        EXPECT_EQ(f.bytes, c.bytes) << int(c.header[1]) << " " << int(c.header[2]);
        EXPECT_EQ(f.sampleRate, c.rate);
    }
}

// A SuperVCD I picture's scan information, moved to count from a track that
// holds the file's packs 8 to 199 behind 2 packs of its own.
TEST(PacketEdit, ScanOffsetsCountFromTheTrack) {
    Bytes payload = {0, 0, 1, 0, 0x00, 0x0F, 0xFF, 0xF8};  // the I picture's header
    payload.insert(payload.end(),
                   {0, 0, 1, 0xB2, 0x10, 0x0E, 0x00, 0x80, 0x90,  // previous: sector 10
                    0x01, 0x86, 0xD0,                             // next: 5000, past the track
                    0xFF, 0xFF, 0xFF,                             // backward: none
                    0x00, 0x81, 0xA5});                           // forward: 100
    Bytes pack = mpeg2AudioPack(payload);
    pack[14 + 3] = 0xE0;
    moveScanOffsets(pack.data(), pack.size(), 8, 200, 2);
    const size_t at = 14 + 14 + 8 + 6;
    EXPECT_EQ(Bytes(pack.begin() + at, pack.begin() + at + 12),
              (Bytes{0x00, 0x80, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x81, 0x99}));
    // Sound packets are left alone.
    Bytes sound = mpeg2AudioPack(payload);
    const Bytes before = sound;
    moveScanOffsets(sound.data(), sound.size(), 8, 200, 2);
    EXPECT_EQ(sound, before);
}

}  // namespace
