// A title cut in two at a GOP, on a hand-made program file whose sound the
// multiplexer put ahead of its pictures or behind them: each part's sound is
// exactly the audio frames that play beside its pictures, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "disc/cd/cd_sector.h"
#include "disc/cd/packet.h"
#include "disc/cd/program_scan.h"
#include "disc/cd/sector_sink.h"
#include "disc/cd/track_source.h"
#include "temp_dir.h"

namespace {

using namespace morvane::disc;
using Bytes = std::vector<uint8_t>;

constexpr int kPictures = 120, kGop = 12;
constexpr double kFirstPts = 45000, kPictureTicks = 3600, kFrameTicks = 1152 * 90000.0 / 44100;
constexpr size_t kFrameBytes = 731;  // Layer II, 224 kbit/s at 44.1 kHz

// Audio frame j: its header, then bytes that tell it from the others.
Bytes audioFrame(int j) {
    Bytes f(kFrameBytes, uint8_t(j % 200 + 1));
    f[0] = 0xFF, f[1] = 0xFD, f[2] = 0xB0, f[3] = 0x00;
    return f;
}

Bytes stamp(double pts) {
    const int64_t t = std::llround(pts);
    return {uint8_t(0x21 | (t >> 29 & 0x0E)), uint8_t(t >> 22), uint8_t(t >> 14 | 1),
            uint8_t(t >> 7), uint8_t(t << 1 | 1)};
}

void addPacket(Bytes& p, uint8_t id, const Bytes& head, const Bytes& payload) {
    const size_t length = head.size() + payload.size();
    p.insert(p.end(), {0, 0, 1, id, uint8_t(length >> 8), uint8_t(length)});
    p.insert(p.end(), head.begin(), head.end());
    p.insert(p.end(), payload.begin(), payload.end());
}

// An MPEG-1 pack: one packet (id, its time stamp or none when < 0, its
// payload), then a padding packet to fill the pack.
Bytes pack(uint8_t id, double pts, const Bytes& payload) {
    Bytes p = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91};
    Bytes head = pts >= 0 ? stamp(pts) : Bytes{0x0F};
    if (id == 0xC0) head.insert(head.begin(), {0x40, 0x20});
    addPacket(p, id, head, payload);
    addPacket(p, 0xBE, {}, Bytes(kForm2DataSize - p.size() - 6, 0xFF));
    return p;
}

// One opening pack, then a picture a pack (a sequence header before each
// GOP), the sound interleaved `lead` pictures ahead of them (behind when
// negative), 2200 bytes a pack; `frames` tells how many audio frames.
std::vector<Bytes> program(int lead, int& frames) {
    Bytes sound;
    for (int j = 0; j * kFrameTicks < kPictures * kPictureTicks; ++j) {
        const Bytes f = audioFrame(j);
        sound.insert(sound.end(), f.begin(), f.end());
        frames = j + 1;
    }
    std::vector<Bytes> packs = {pack(0xBE, -1, {})};  // the opening pack
    size_t sent = 0;
    const auto sendSoundUntil = [&](double seconds) {
        while (sent < sound.size() && double(sent) / kFrameBytes * kFrameTicks < seconds * 90000) {
            const size_t n = std::min<size_t>(2200, sound.size() - sent);
            const size_t frame = (sent + kFrameBytes - 1) / kFrameBytes;
            const bool starts = frame * kFrameBytes < sent + n;
            const Bytes payload(sound.begin() + long(sent), sound.begin() + long(sent + n));
            packs.push_back(pack(0xC0, starts ? kFirstPts + frame * kFrameTicks : -1, payload));
            sent += n;
        }
    };
    for (int i = 0; i < kPictures; ++i) {
        sendSoundUntil((i + lead) * kPictureTicks / 90000);
        Bytes video;
        if (i % kGop == 0) video = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13};
        video.insert(video.end(), {0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8});
        packs.push_back(pack(0xE0, kFirstPts + i * kPictureTicks, video));
    }
    sendSoundUntil(1e9);
    return packs;
}

// A part's sound as a player gets it: its packs in the order written, each
// audio pack fitted to the part, their audio payloads joined; and the time
// stamp of its first audio packet.
Bytes partSound(const CdTrackSource& part, const std::vector<Bytes>& packs, int64_t& firstPts) {
    std::vector<uint32_t> order = part.soundBefore;
    for (uint32_t i = 0; i < part.scan.packs.size(); ++i) order.push_back(part.firstPack + i);
    order.insert(order.end(), part.soundAfter.begin(), part.soundAfter.end());
    Bytes sound;
    firstPts = -1;
    for (uint32_t i : order) {
        Bytes p = packs[i];
        Packet k;
        if (!firstPacket(p.data(), p.size(), k) || k.id != 0xC0) continue;
        if (fitSoundToPart(part, i, p.data()) != PackKind::Audio) continue;
        EXPECT_TRUE(firstPacket(p.data(), p.size(), k) && k.id == 0xC0);
        if (firstPts < 0) firstPts = packetPts(p.data(), k);
        sound.insert(sound.end(), p.begin() + long(k.start + k.header),
                     p.begin() + long(k.start + k.length));
    }
    return sound;
}

Bytes framesBetween(int from, int to) {
    Bytes b;
    for (int j = from; j < to; ++j) {
        const Bytes f = audioFrame(j);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

TEST(SoundCut, EachPartHoldsTheFramesThatPlayBesideItsPictures) {
    for (int lead : {30, -30}) {
        SCOPED_TRACE(lead);
        kavelo::test::TempDir dir;
        int frames = 0;
        const std::vector<Bytes> packs = program(lead, frames);
        Bytes file;
        for (const Bytes& p : packs) file.insert(file.end(), p.begin(), p.end());
        kavelo::test::writeFile(dir.file("t.mpg"), std::string(file.begin(), file.end()));
        ProgramScan scan;
        std::string error;
        ASSERT_TRUE(scanProgram(dir.file("t.mpg"), scan, error)) << error;
        ASSERT_EQ(scan.gops.size(), size_t(kPictures / kGop));
        const CdTrackSource title = titleSource(dir.file("t.mpg"), scan);
        const size_t cut = 5;  // picture 60, 2.4 s in
        const CdTrackSource first = sliceAtGops(title, 0, cut);
        const CdTrackSource second = sliceAtGops(title, cut, kPictures / kGop);
        // Sound ahead of the pictures goes back to the second part, behind them
        // forward to the first.
        EXPECT_EQ(second.soundBefore.empty(), lead < 0);
        EXPECT_EQ(first.soundAfter.empty(), lead > 0);
        EXPECT_TRUE(first.soundBefore.empty() && second.soundAfter.empty());
        EXPECT_EQ(trackPacks(second), 1 + second.soundBefore.size() + second.scan.packs.size());
        // The frame whose middle plays after the cut is the second part's first.
        const double cutTicks = cut * kGop * kPictureTicks;
        const int k = int(std::ceil(cutTicks / kFrameTicks - 0.5));
        int64_t pts1 = 0, pts2 = 0;
        EXPECT_EQ(partSound(first, packs, pts1), framesBetween(0, k));
        EXPECT_EQ(partSound(second, packs, pts2), framesBetween(k, frames));
        EXPECT_EQ(pts1, std::llround(kFirstPts));
        EXPECT_NEAR(double(pts2), kFirstPts + k * kFrameTicks, 1);
    }
}

}  // namespace
