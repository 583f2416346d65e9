// Discs made by kavelo-convert --disc dvd, read back by independent readers
// and players: lsdvd (libdvdread), mpv (libdvdnav), isoinfo, udfinfo, ffmpeg.
// One PAL image and one NTSC folder of three titles are made once for all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "disc_support.h"
#include "dvd_test_support.h"
#include "program_run.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;
namespace fs = std::filesystem;

struct Clip {
    const char* name;
    double seconds;
    const char* size;
    const char* rate;
    int tone;
};
// Different lengths, sizes and rates, each with its own tone.
const Clip kClips[3] = {{"one.avi", 3, "320x240", "25", 440},
                        {"two.avi", 2, "352x288", "30000/1001", 660},
                        {"three.avi", 4, "640x480", "24", 880}};

std::vector<std::string> vobFiles(const std::string& videoTs) {
    std::vector<std::string> vobs;
    for (int n = 1; fs::exists(videoTs + "/VTS_01_" + std::to_string(n) + ".VOB"); ++n)
        vobs.push_back(videoTs + "/VTS_01_" + std::to_string(n) + ".VOB");
    return vobs;
}

class DvdDisc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        for (const Clip& c : kClips) {
            ASSERT_TRUE(makeClip(dir_->file(c.name), c.seconds, c.size, c.rate, c.tone));
            inputs_.push_back(dir_->file(c.name));
        }
        CommandResult pal = makeDisc({"--tv", "pal"}, image(), inputs_);
        ASSERT_EQ(0, pal.exitCode) << pal.output;
        CommandResult ntsc = makeDisc({"--tv", "ntsc"}, folder(), inputs_);
        ASSERT_EQ(0, ntsc.exitCode) << ntsc.output;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        inputs_.clear();
    }
    static std::string image() { return dir_->file("pal.iso"); }
    static std::string folder() { return dir_->file("ntsc"); }

    static TempDir* dir_;
    static std::vector<std::string> inputs_;
};

TempDir* DvdDisc::dir_ = nullptr;
std::vector<std::string> DvdDisc::inputs_;

TEST_F(DvdDisc, ReadersListEveryTitleWithItsLengthAndChapters) {
    for (const std::string& disc : {image(), folder()}) {
        const std::vector<Title> titles = listTitles(disc);
        ASSERT_EQ(3u, titles.size()) << disc;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(kClips[i].seconds, titles[i].seconds, 0.5) << disc << " title " << i + 1;
            EXPECT_EQ(1, titles[i].chapters);
        }
    }
}

TEST_F(DvdDisc, PlayerPlaysEachTitleToItsEnd) {
    for (const std::string& disc : {image(), folder()}) {
        const bool pal = disc == image();
        for (size_t i = 0; i < 3; ++i) {
            // Exactly the title's pictures: one more would be the next title's.
            const int frames = int(kClips[i].seconds * (pal ? 25 : 29.97)) - 1;
            const CommandResult r = playTitle(disc, i + 1, frames);
            EXPECT_EQ(0, r.exitCode) << disc << " title " << i + 1 << "\n" << r.output;
            EXPECT_EQ(std::string::npos, r.output.find("rror")) << r.output;
        }
    }
}

// On PAL the second title keeps its 352-wide picture: a title set of its own,
// between the two full-size titles of set 1; on NTSC all three are full-size
// and share one set. lsdvd names each title's set and its number there.
TEST_F(DvdDisc, TitlesOfOnePictureShareATitleSet) {
    const int pal[3][2] = {{1, 1}, {2, 1}, {1, 2}}, ntsc[3][2] = {{1, 1}, {1, 2}, {1, 3}};
    for (const std::string& disc : {image(), folder()}) {
        const std::vector<Title> titles = listTitles(disc);
        ASSERT_EQ(3u, titles.size()) << disc;
        for (size_t i = 0; i < 3; ++i) {
            const int* expected = disc == image() ? pal[i] : ntsc[i];
            EXPECT_EQ(expected[0], titles[i].titleSet) << disc << " title " << i + 1;
            EXPECT_EQ(expected[1], titles[i].numberInSet) << disc << " title " << i + 1;
        }
    }
}

TEST_F(DvdDisc, ImageFileSystemsReadAndBupsCopyTheirIfos) {
    const CommandResult iso = runCommand({"isoinfo", "-l", "-i", image()});
    ASSERT_EQ(0, iso.exitCode) << iso.output;
    // Three titles make menus: the title menu's VOB and each set's chapter menus.
    for (const char* name : {"VIDEO_TS.IFO;1", "VIDEO_TS.VOB;1", "VIDEO_TS.BUP;1", "VTS_01_0.IFO;1",
                             "VTS_01_0.VOB;1", "VTS_01_1.VOB;1", "VTS_01_0.BUP;1", "VTS_02_0.IFO;1",
                             "VTS_02_0.VOB;1", "VTS_02_1.VOB;1", "VTS_02_0.BUP;1", "AUDIO_TS"})
        EXPECT_NE(std::string::npos, iso.output.find(name)) << name;
    const CommandResult udf = runCommand({"udfinfo", image()});
    ASSERT_EQ(0, udf.exitCode) << udf.output;
    EXPECT_NE(std::string::npos, udf.output.find("udfrev=1.02"));
    EXPECT_NE(std::string::npos, udf.output.find("numfiles=11"));
    EXPECT_NE(std::string::npos, udf.output.find("numdirs=3"));
    const std::string videoTs = folder() + "/VIDEO_TS/";
    for (const char* stem : {"VIDEO_TS", "VTS_01_0"})
        EXPECT_EQ(readFile(videoTs + stem + ".IFO"), readFile(videoTs + stem + ".BUP")) << stem;
    EXPECT_TRUE(fs::is_directory(folder() + "/AUDIO_TS"));
    EXPECT_TRUE(fs::is_empty(folder() + "/AUDIO_TS"));
}

TEST_F(DvdDisc, EveryVobDecodes) {
    for (const std::string& vob : vobFiles(folder() + "/VIDEO_TS")) {
        const CommandResult r =
            runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", vob, "-f", "null", "-"});
        EXPECT_EQ(0, r.exitCode) << r.output;
        EXPECT_TRUE(r.output.empty()) << r.output;
    }
}

double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
             size_t offset, size_t count) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = reference[i], d = decoded[i + offset];
        signal += s * s;
        noise += (s - d) * (s - d);
    }
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// The best SNR of two seconds of the source from 0.5 s against the decoded
// sound, over the delays of coder and multiplexer.
double bestSnrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    const size_t start = 2 * 24000, count = 2 * 96000;
    if (source.size() < start + count || decoded.size() < start + count + 2 * 4800) return -100;
    std::vector<int16_t> part(source.begin() + long(start), source.begin() + long(start + count));
    // A short stretch finds the delay, the whole two seconds give the figure.
    size_t lag = start;
    double best = -100;
    for (size_t offset = start - 2 * 4800; offset <= start + 2 * 4800; offset += 2) {
        const double snr = snrDb(part, decoded, offset, 2 * 2400);
        if (snr > best) {
            best = snr;
            lag = offset;
        }
    }
    return snrDb(part, decoded, lag, count);
}

TEST_F(DvdDisc, NtscSoundIsAc3CloseToTheSource) {
    const std::string vob = folder() + "/VIDEO_TS/VTS_01_1.VOB";
    EXPECT_EQ("ac3", probeValue(vob, "a", "codec_name"));
    const double snr = bestSnrDb(decodeSound(inputs_[0], 2, 48000), decodeSound(vob, 2, 48000));
    RecordProperty("ac3_snr_db", std::to_string(snr));
    EXPECT_GE(snr, 30.0);
}

TEST(DvdSound, LpcmKeepsTheSourceSamples) {
    const TempDir dir;
    const std::string clip = dir.file("clip.avi");
    ASSERT_TRUE(makeClip(clip, 3, "320x240", "25", 700));
    const std::string disc = dir.file("lpcm");
    const CommandResult r = makeDisc({"--tv", "ntsc", "--audio", "lpcm"}, disc, {clip});
    ASSERT_EQ(0, r.exitCode) << r.output;
    const std::string vob = disc + "/VIDEO_TS/VTS_01_1.VOB";
    EXPECT_EQ("pcm_dvd", probeValue(vob, "a", "codec_name"));
    EXPECT_NE(std::string::npos, runCommand({"lsdvd", "-x", disc}).output.find("Format: lpcm"));
    const CommandResult decoded =
        runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", vob, "-f", "null", "-"});
    EXPECT_EQ(0, decoded.exitCode) << decoded.output;
    EXPECT_GE(bestSnrDb(decodeSound(clip, 2, 48000), decodeSound(vob, 2, 48000)), 90.0);
}

// A VOB's navigation packs and pictures, read independently of the writer.
struct NavPack {
    int64_t sector;
    uint32_t sPtm, ePtm, vobuEa, lbn;
    uint32_t search[42];
    uint16_t vobId;
};

uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

std::vector<NavPack> navPacks(const std::string& vob) {
    std::vector<NavPack> packs;
    for (size_t at = 0; at + 2048 <= vob.size(); at += 2048) {
        if (be32(vob, at + 38) != 0x000001BF || vob[at + 44] != 0 || vob[at + 1030] != 1) continue;
        NavPack p{};
        p.sector = int64_t(at / 2048);
        p.lbn = be32(vob, at + 0x2D);
        p.sPtm = be32(vob, at + 0x2D + 0x0C);
        p.ePtm = be32(vob, at + 0x2D + 0x10);
        p.vobuEa = be32(vob, at + 0x407 + 8);
        p.vobId = uint16_t(be32(vob, at + 0x407 + 0x16) & 0xFFFF);
        for (int k = 0; k < 42; ++k) p.search[k] = be32(vob, at + 0x407 + 0xEA + 4 * k);
        packs.push_back(p);
    }
    return packs;
}

struct PictureTime {
    int64_t pts;     // 90 kHz
    int32_t fields;  // shown: 3 with a repeated first field (film with pulldown), else 2
};

// Picture times by the sector their packet starts in, from ffprobe.
std::multimap<int64_t, PictureTime> pictureTimes(const std::string& vob) {
    std::multimap<int64_t, PictureTime> times;
    for (const std::string& line :
         probeLines(vob, "v:0", "frame=best_effort_timestamp,pkt_pos,repeat_pict")) {
        long long pts = 0, position = 0;
        int repeat = 0;
        if (std::sscanf(line.c_str(), "%lld,%lld,%d", &pts, &position, &repeat) == 3)
            times.emplace(position / 2048, PictureTime{pts, 2 + repeat});
    }
    return times;
}

void checkNavigation(const std::string& vobPath, int64_t framePts) {
    const std::string vob = readFile(vobPath);
    const std::vector<NavPack> packs = navPacks(vob);
    ASSERT_GT(packs.size(), 3u);
    const std::multimap<int64_t, PictureTime> pictures = pictureTimes(vobPath);
    const int64_t sectors = int64_t(vob.size() / 2048);
    std::map<int64_t, size_t> bySector;
    for (size_t i = 0; i < packs.size(); ++i) bySector[packs[i].sector] = i;
    constexpr int kSteps[19] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10,
                                9,   8,   7,  6,  5,  4,  3,  2,  1};
    for (size_t i = 0; i < packs.size(); ++i) {
        const NavPack& p = packs[i];
        const int64_t next = i + 1 < packs.size() ? packs[i + 1].sector : sectors;
        EXPECT_EQ(p.sector, int64_t(p.lbn)) << i;
        EXPECT_EQ(next - 1 - p.sector, int64_t(p.vobuEa)) << i;
        // The unit's pictures: its start time is the first shown, its end after the last.
        int64_t first = INT64_MAX, last = -1, shown = framePts;
        bool film = false;  // fields of 1501.5 ticks: ffmpeg rounds a guessed time either way
        for (auto it = pictures.lower_bound(p.sector); it != pictures.lower_bound(next); ++it) {
            const PictureTime& t = it->second;
            first = std::min(first, t.pts);
            if (t.pts > last) last = t.pts, shown = t.fields * framePts / 2;
            film = film || t.fields == 3;
        }
        ASSERT_GE(last, 0) << "no pictures in unit " << i;
        const int64_t slack = film ? 1 : 0;
        EXPECT_NEAR(first, int64_t(p.sPtm), slack) << i;
        if (i + 1 < packs.size() && packs[i + 1].vobId == p.vobId) {
            EXPECT_NEAR(last + shown, int64_t(p.ePtm), slack) << i;
            EXPECT_EQ(packs[i + 1].sPtm, p.ePtm) << i;
        } else {
            // ffmpeg shows a title's last reference picture only at the end of
            // the file, not where the next title's sequence begins.
            EXPECT_GE(int64_t(p.ePtm), last + shown - slack) << i;
            EXPECT_LE(int64_t(p.ePtm), last + shown + framePts + slack) << i;
        }
        // Every search entry names a unit of the same VOB at the time it stands for.
        for (int k = 0; k < 42; ++k) {
            const uint32_t entry = p.search[k];
            if (entry == 0x3FFFFFFF) continue;
            ASSERT_TRUE(entry & 0x80000000) << i << " " << k;
            const bool forward = k < 21;
            const int64_t target = p.sector + (forward ? 1 : -1) * int64_t(entry & 0x3FFFFFFF);
            ASSERT_TRUE(bySector.count(target)) << "entry " << k << " of unit " << i;
            const NavPack& t = packs[bySector[target]];
            EXPECT_EQ(p.vobId, t.vobId);
            if (k == 0 || k == 20) {
                EXPECT_EQ(i + 1, bySector[target]);  // next unit
            }
            if (k == 21 || k == 41) {
                EXPECT_EQ(i - 1, bySector[target]);  // previous unit
            }
            if (k >= 1 && k <= 19) {
                const int64_t want = int64_t(p.sPtm) + kSteps[k - 1] * 45000;
                EXPECT_TRUE((t.sPtm <= want && want < t.ePtm) || bySector[target] == i + 1)
                    << "forward " << kSteps[k - 1] << " of unit " << i;
            }
            if (k >= 22 && k <= 40) {
                const int64_t want = int64_t(p.sPtm) - kSteps[40 - k] * 45000;
                EXPECT_TRUE((t.sPtm <= want && want < t.ePtm) || bySector[target] + 1 == i)
                    << "backward " << kSteps[40 - k] << " of unit " << i;
            }
        }
    }
}

TEST_F(DvdDisc, NavigationPacksMatchPackPositionsAndPictureTimes) {
    checkNavigation(folder() + "/VIDEO_TS/VTS_01_1.VOB", 3003);
    const TempDir out;
    const std::string vob = out.file("pal.vob");
    // The image's second title set (title 2), cut out where isoinfo says it lies.
    const CommandResult x =
        runCommand({"isoinfo", "-i", image(), "-x", "/VIDEO_TS/VTS_02_1.VOB;1"});
    ASSERT_EQ(0, x.exitCode);
    writeFile(vob, x.output);
    checkNavigation(vob, 3600);
}

TEST(DvdFit, ATooSmallDiscIsRefusedBeforeAnythingIsWritten) {
    const TempDir dir;
    const std::string clip = dir.file("long.avi");
    ASSERT_TRUE(makeClip(clip, 60, "64x48", "25", 500));
    const auto before = std::distance(fs::directory_iterator(dir.path()), {});
    // Smaller than the file systems alone: nothing fits, never a negative time.
    for (const auto& [size, fits] :
         {std::pair{"5M", "at most 0:00:"}, std::pair{"1", "at most 0:00:00 of video fits"}}) {
        const CommandResult r =
            makeDisc({"--disc-size", size}, dir.file("small.iso"), {clip, clip});
        EXPECT_EQ(2, r.exitCode) << size;
        EXPECT_NE(std::string::npos, r.output.find(fits)) << r.output;
        EXPECT_EQ(before, std::distance(fs::directory_iterator(dir.path()), {}));
    }
}

// Once: the job stops and removes what it made; twice: the program ends at
// once and removes what the job may have left.
TEST(DvdJob, CtrlCLeavesNothingBehind) {
    const TempDir dir;
    const std::string clip = dir.file("clip.avi");
    ASSERT_TRUE(makeClip(clip, 20, "320x240", "25", 500));
    for (int interrupts : {1, 2}) {
        for (const char* output : {"disc.iso", "folder"}) {
            const ProgramRun r =
                runProgram(binDir() + "/kavelo-convert",
                           {"--disc", "dvd", "-o", dir.file(output), clip, clip}, {}, interrupts);
            EXPECT_EQ(130, r.exitCode) << r.output;
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(std::vector<std::string>{"clip.avi"}, left)
                << output << " after " << interrupts << " Ctrl-C";
        }
    }
}

}  // namespace
