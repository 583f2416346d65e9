// Discs of 1-, 3- and 8-chapter titles played as a viewer plays them: through
// libdvdnav (dvd_remote.h), title by title from its start to its end. Each
// title must play once, chapter after chapter, for its own length; HandBrake
// (its own reader) must find the same chapters. Chapters every 1.5 s keep the
// clips short. The PAL disc holds two title sets (the 352x288 title keeps its
// size), the NTSC disc one.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "disc_support.h"
#include "dvd_remote.h"
#include "dvd_test_support.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

struct TitleCase {
    const char* clip;
    double seconds;
    const char* size;
    int chapters;
};
const TitleCase kTitles[3] = {
    {"one.avi", 1, "352x288", 1}, {"three.avi", 4, "320x240", 3}, {"eight.avi", 12, "320x240", 8}};
constexpr const char* kChapterMinutes = "0.025";  // 1.5 s

struct DiscCase {
    const char* tv;
    const char* output;
    int titleSets[3];  // each title's set
};
const DiscCase kDiscs[2] = {{"pal", "pal.iso", {1, 2, 2}}, {"ntsc", "ntsc", {1, 1, 1}}};

// The time played of each chapter (from 1) of a playback.
std::map<int, double> chapterSeconds(const Playback& p) {
    std::map<int, double> seconds;
    for (const PlayedUnit& u : p.units) seconds[u.at.chapter] += u.seconds();
    return seconds;
}

class DvdPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        std::vector<std::string> inputs;
        for (const TitleCase& t : kTitles) {
            ASSERT_TRUE(makeClip(dir_->file(t.clip), t.seconds, t.size, "25", 500));
            inputs.push_back(dir_->file(t.clip));
        }
        // Without menus the disc plays its titles in turn (menu discs: menus/).
        for (const DiscCase& d : kDiscs) {
            const CommandResult r = makeDisc(
                {"--tv", d.tv, "--chapters", kChapterMinutes, "--no-menu"}, disc(d), inputs);
            ASSERT_EQ(0, r.exitCode) << r.output;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string disc(const DiscCase& d) { return dir_->file(d.output); }

    static TempDir* dir_;
};

TempDir* DvdPlay::dir_ = nullptr;

// Units played in the order of the disc, each once and each right after the
// one before it; chapters in order from `first`, each to the last; one title set.
void checkPlayedOnce(const Playback& p, int titleSet, int chapters, int first = 1) {
    ASSERT_FALSE(p.units.empty());
    EXPECT_EQ(first, p.units.front().at.chapter);
    std::set<uint32_t> sectors;
    int chapter = first;
    for (size_t i = 0; i < p.units.size(); ++i) {
        const PlayedUnit& u = p.units[i];
        EXPECT_TRUE(sectors.insert(u.sector).second) << "unit at " << u.sector << " played again";
        EXPECT_EQ(titleSet, u.titleSet);
        EXPECT_EQ(u.at.chapter, u.cell);  // a cell a chapter
        EXPECT_TRUE(u.at.chapter == chapter || u.at.chapter == chapter + 1)
            << "chapter " << u.at.chapter << " after " << chapter;
        chapter = u.at.chapter;
        if (i > 0) {
            EXPECT_EQ(p.units[i - 1].sector + uint32_t(p.units[i - 1].blocks), u.sector)
                << "a gap or a jump before unit " << i;
        }
    }
    EXPECT_EQ(chapters, chapter);
}

TEST_F(DvdPlay, EveryTitlePlaysOnceFromItsStartToItsEnd) {
    for (const DiscCase& d : kDiscs) {
        DvdRemote remote(disc(d));
        ASSERT_EQ("", remote.error());
        ASSERT_EQ(3, remote.titleCount());
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(std::string(d.tv) + " title " + std::to_string(n));
            const TitleCase& t = kTitles[n - 1];
            EXPECT_EQ(t.chapters, remote.chapterCount(n));
            const Playback p = remote.playTitle(n);
            EXPECT_EQ("", p.error) << remote.log();
            checkPlayedOnce(p, d.titleSets[n - 1], t.chapters);
            EXPECT_NEAR(t.seconds, p.seconds(), 1.0);
            if (t.chapters > 1) {
                // The chapter key: from the last but one chapter, the two last ones once.
                const Playback fromChapter = remote.playTitle(n, t.chapters - 1);
                checkPlayedOnce(fromChapter, d.titleSets[n - 1], t.chapters, t.chapters - 1);
                const std::map<int, double> chapters = chapterSeconds(p);
                EXPECT_NEAR(chapters.at(t.chapters - 1) + chapters.at(t.chapters),
                            fromChapter.seconds(), 0.001);
            }
            EXPECT_NEAR(p.chainTicks / 90000.0, p.seconds(), 0.1);
            RecordProperty(std::string(d.tv) + "_title" + std::to_string(n) + "_played_s",
                           std::to_string(p.seconds()));
            std::printf("%s title %d: %.3f s played of %.1f s, %zu units\n", d.tv, n, p.seconds(),
                        t.seconds, p.units.size());
        }
    }
}

// Play pressed on a fresh disc: title 1, 2 and 3 in turn (across title sets
// through the manager's chains on PAL), each once, then the disc stops.
TEST_F(DvdPlay, TheDiscPlaysEveryTitleOnceInTurnAndStops) {
    for (const DiscCase& d : kDiscs) {
        SCOPED_TRACE(d.tv);
        DvdRemote remote(disc(d));
        const Playback p = remote.play([](const PlayerMoment&) { return false; });
        EXPECT_EQ("", p.error) << remote.log();
        EXPECT_TRUE(p.stopped);
        std::map<int, Playback> titles;
        for (const PlayedUnit& u : p.units) {
            ASSERT_GE(u.at.title, titles.empty() ? 1 : titles.rbegin()->first) << "back to a title";
            titles[u.at.title].units.push_back(u);
        }
        ASSERT_EQ(3u, titles.size());
        for (const auto& [n, played] : titles) {
            SCOPED_TRACE("title " + std::to_string(n));
            checkPlayedOnce(played, d.titleSets[n - 1], kTitles[n - 1].chapters);
            EXPECT_NEAR(kTitles[n - 1].seconds, played.seconds(), 1.0);
        }
    }
}

// HandBrake's scan lists the 8 chapters with the lengths libdvdnav played
// (whole seconds), and a rip of chapter 2 alone holds that chapter's pictures,
// but for the few B pictures before its first I picture (they lean on chapter 1).
TEST_F(DvdPlay, HandBrakeScansAndRipsEachChapterForItsLength) {
    const std::string ntsc = disc(kDiscs[1]);
    DvdRemote remote(ntsc);
    const std::map<int, double> played = chapterSeconds(remote.playTitle(3));
    ASSERT_EQ(8u, played.size());
    const CommandResult scan =
        runCommand({"HandBrakeCLI", "-i", ntsc, "--scan", "-t", "3", "--min-duration", "0"});
    ASSERT_EQ(0, scan.exitCode) << scan.output;
    const std::regex line(R"(\n\s+\+ (\d+): duration (\d+):(\d+):(\d+))");
    std::map<int, int> scanned;
    for (std::sregex_iterator i(scan.output.begin(), scan.output.end(), line), end; i != end; ++i)
        scanned[std::stoi((*i)[1])] =
            std::stoi((*i)[2]) * 3600 + std::stoi((*i)[3]) * 60 + std::stoi((*i)[4]);
    ASSERT_EQ(8u, scanned.size()) << scan.output;
    for (const auto& [chapter, seconds] : played)
        EXPECT_NEAR(seconds, scanned[chapter], 0.51) << "chapter " << chapter;
    const std::string rip = dir_->file("chapter2.mkv");
    const CommandResult r = runCommand(
        {"HandBrakeCLI", "-i", ntsc, "-t", "3", "-c", "2", "-e", "mpeg4", "-a", "none", "-o", rip});
    ASSERT_EQ(0, r.exitCode) << r.output;
    const double ripped = countFrames(rip) * 1001 / 30000.0;
    std::printf("chapter 2: %.3f s played, %.3f s ripped\n", played.at(2), ripped);
    const double picture = 1001 / 30000.0;
    EXPECT_LE(ripped, played.at(2) + 0.001);
    EXPECT_GE(ripped, played.at(2) - 3 * picture);
}

// Film (23.976 progressive, coded with 2:3 pulldown flags) on an NTSC disc
// plays for the time it is shown at 29.97: five frames for four pictures.
// Each unit starts where the one before ended; lsdvd reads the same length.
TEST(DvdFilm, PlaysToItsEndForTheTimeShown) {
    TempDir dir;
    const std::string clip = dir.file("film.avi"), disc = dir.file("film.iso");
    constexpr int kPictures = 96;
    ASSERT_TRUE(makeClip(clip, kPictures * 1001 / 24000.0, "320x240", "24000/1001", 500));
    const CommandResult r = makeDisc({"--tv", "ntsc", "--chapters", kChapterMinutes}, disc, {clip});
    ASSERT_EQ(0, r.exitCode) << r.output;
    const double shown = kPictures * 5 / 4 * 1001 / 30000.0;
    DvdRemote remote(disc);
    ASSERT_EQ("", remote.error());
    const Playback p = remote.playTitle(1);
    EXPECT_EQ("", p.error) << remote.log();
    checkPlayedOnce(p, 1, remote.chapterCount(1));
    for (size_t i = 1; i < p.units.size(); ++i)
        EXPECT_EQ(p.units[i - 1].endPts, p.units[i].startPts) << "unit " << i;
    EXPECT_NEAR(shown, p.seconds(), 0.001);
    EXPECT_NEAR(shown, p.chainTicks / 90000.0, 1001 / 30000.0);
    const std::vector<Title> titles = listTitles(disc);
    ASSERT_EQ(1u, titles.size());
    EXPECT_NEAR(shown, titles[0].seconds, 1001 / 30000.0);
    std::printf("film: %.3f s played, %.3f s listed, %.3f s shown\n", p.seconds(),
                titles[0].seconds, shown);
}

}  // namespace
