// The player through the engine's MediaPlay object under Xvfb: stream facts,
// playback into a window the test owns (checked against ffmpeg's pictures),
// pause, seek, stop, the end of the file, a truncated file, volume, and which
// player reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "morvane.h"
#include "play_fixtures.h"
#include "progress_log.h"
#include "temp_dir.h"
#include "x_test_window.h"
#include "xvfb_display.h"

namespace kavelo::test {
namespace {

using std::chrono::milliseconds;

// Plain delete ends what NEW_MEDIAPLAYDLL() made, so a test that leaves early through a failed
// ASSERT still destroys its player.
struct PlayerDeleter {
    void operator()(MediaPlay* p) const { delete p; }
};
using Player = std::unique_ptr<MediaPlay, PlayerDeleter>;

Player newPlayer() { return Player(NEW_MEDIAPLAYDLL()); }

void pauseFor(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

// The tests share one temporary folder, made before the first of them and deleted after the last,
// and each makes its players afresh.
class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(xvfbDisplay().empty());
        dir_ = new TempDir;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // ProgressLog is static and outlives a test. Without this, a 100 or a -1 left by an earlier
    // test would satisfy a later waitFor at once.
    void SetUp() override { ProgressLog::clear(); }
    // A failure here is only an EXPECT, because the ASSERT macros return without a value and this
    // method has to return a path.
    static std::string clip(Clip c) {
        const std::string path = makeClip(dir_->path(), c);
        EXPECT_FALSE(path.empty());
        return path;
    }
    static inline TempDir* dir_ = nullptr;
};

TEST_F(PlayerTest, OpenReportsStreamsDurationAndPictureSize) {
    struct Case {
        Clip clip;
        bool video, audio;
        int width, height;
    } cases[] = {{Clip::Mp4, true, true, 320, 240},
                 {Clip::Avi, true, true, 320, 240},
                 {Clip::Mp3, false, true, 0, 0},
                 {Clip::SilentMp4, true, false, 320, 240}};
    // One player opens all four clips with no CloseMedia between them, so each open must also
    // replace the previous file's facts: the Mp3 after the Avi has to report no video and a size
    // of 0 by 0.
    Player player = newPlayer();
    for (const Case& c : cases) {
        const std::string path = clip(c.clip);
        SCOPED_TRACE(path);
        ASSERT_TRUE(player->OpenMedia(path.c_str()));
        EXPECT_EQ(player->HasVideo(), c.video);
        EXPECT_EQ(player->HasAudio(), c.audio);
        EXPECT_NEAR(player->GetDuration(), probeDurationMs(path), 50);
        EXPECT_EQ(player->GetPosition(), 0);
        // Starting from -1 shows that GetVideoSize writes its results even without a picture;
        // variables left untouched would fail against the expected 0.
        int32_t w = -1, h = -1;
        player->GetVideoSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    player->CloseMedia();
    EXPECT_EQ(player->GetDuration(), 0);
}

// Plays, pauses, seeks, resumes, stops and closes one file in the test's window.
void playThrough(MediaPlay& player, const std::string& path, const std::string& tag) {
    SCOPED_TRACE(path);
    // The window has the clip's own 320x240, so a grab can be compared with the reference frame
    // pixel by pixel.
    TestWindow owner(320, 240);
    ASSERT_NE(owner.id(), 0u);
    ASSERT_TRUE(player.OpenMedia(path.c_str()));
    ASSERT_TRUE(player.PlayInWindow(owner.id(), ProgressLog::record, 0));
    pauseFor(1500);
    // Up to 700 of the 1500 ms may go to starting up before this fails.
    EXPECT_GE(player.GetPosition(), 800);
    // Counts only ordinary percentages. An end (100) or a failure (-1) does not help to reach the
    // two that are required.
    int inRange = 0;
    for (int32_t p : ProgressLog::of(0)) inRange += p >= 0 && p <= 99;
    EXPECT_GE(inRange, 2);

    // Playback is paused before the grab so that the picture and the position read for its
    // reference frame belong to the same moment.
    ASSERT_TRUE(player.PausePlayback());
    pauseFor(200);
    const std::vector<uint8_t> playing = owner.grab();
    saveArtifact("player-" + tag + "-playing", playing, 320, 240);
    EXPECT_GT(greenSpread(playing), 100) << "the window shows no picture";
    const double atPause = psnr(playing, referenceFrame(path, player.GetPosition(), 320, 240));
    EXPECT_GE(atPause, 18) << "paused at " << player.GetPosition();

    // The seek happens while paused, so both the position and the picture must change without a
    // resume.
    ASSERT_TRUE(player.SeekTo(5000));
    EXPECT_NEAR(player.GetPosition(), 5000, 100);
    pauseFor(200);
    const std::vector<uint8_t> seeked = owner.grab();
    saveArtifact("player-" + tag + "-at-5s", seeked, 320, 240);
    EXPECT_GE(psnr(seeked, referenceFrame(path, 5000, 320, 240)), 25);

    // The result is a number here, not a bool: zero and above count as success.
    EXPECT_GE(player.ResumePlayback(), 0);
    pauseFor(600);
    // Playing on from about 5000 for 600 ms must pass 5200, which leaves some 400 ms for the
    // resume to take effect.
    EXPECT_GT(player.GetPosition(), 5200);
    player.StopPlayback();
    // Stopping rewinds but keeps the file open; only the close below brings the duration to 0.
    EXPECT_EQ(player.GetPosition(), 0);
    player.CloseMedia();
    EXPECT_EQ(player.GetDuration(), 0);
    EXPECT_EQ(player.GetPosition(), 0);
}

TEST_F(PlayerTest, PlaysPausesSeeksAndStopsInTheCallersWindow) {
    Player player = newPlayer();
    // A failed ASSERT inside playThrough returns only from that function, so the Avi run still
    // takes place after a failed Mp4 run.
    playThrough(*player, clip(Clip::Mp4), "mp4");
    // Both runs report to slot 0, and the first run's percentages would otherwise count towards
    // the second's two.
    ProgressLog::clear();
    playThrough(*player, clip(Clip::Avi), "avi");
}

TEST_F(PlayerTest, TheEndOfTheFileReports100AndPlaysOnFromTheStart) {
    Player player = newPlayer();
    TestWindow owner(160, 120);
    for (Clip c : {Clip::Short, Clip::ShortAvi, Clip::Mp3}) {
        const std::string path = clip(c);
        SCOPED_TRACE(path);
        ProgressLog::clear();
        ASSERT_TRUE(player->OpenMedia(path.c_str()));
        ASSERT_TRUE(player->PlayInWindow(owner.id(), ProgressLog::record, 1));
        ASSERT_TRUE(ProgressLog::waitFor(
            1, [](int32_t p) { return p == 100; }, milliseconds(5000)));
        pauseFor(300);
        // About 300 ms after the 100, a position below 1000 shows that playback went back to the
        // start.
        EXPECT_LT(player->GetPosition(), 1000);
        pauseFor(700);
        const std::vector<int32_t> reports = ProgressLog::of(1);
        // The search needs no bound: waitFor has already seen a 100 in this slot, and nothing
        // clears the slot in between.
        size_t end = 0;
        while (reports[end] != 100) ++end;
        // This must be fatal, since the next line reads the element after the 100.
        ASSERT_LT(end + 1, reports.size()) << "no report after the end";
        EXPECT_LT(reports[end + 1], 60);
        for (int32_t p : reports) EXPECT_TRUE(p >= 0 && p <= 100) << p;
        EXPECT_GT(player->GetPosition(), 0) << "still playing";
    }
}

TEST_F(PlayerTest, ASeekPastTheEndEndsTheFileNormally) {
    Player player = newPlayer();
    TestWindow owner(160, 120);
    ASSERT_TRUE(player->OpenMedia(clip(Clip::Mp4).c_str()));
    ASSERT_TRUE(player->PlayInWindow(owner.id(), ProgressLog::record, 1));
    ASSERT_TRUE(player->SeekTo(60000));
    // The target of 60000 ms must not show up as the position, which stays within the duration.
    EXPECT_LE(player->GetPosition(), player->GetDuration());
    ASSERT_TRUE(ProgressLog::waitFor(
        1, [](int32_t p) { return p == 100; }, milliseconds(3000)));
    // Running out of file after such a seek is an end, reported as 100, and must not be reported
    // as a failure.
    const std::vector<int32_t> reports = ProgressLog::of(1);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), -1), 0);
}

TEST_F(PlayerTest, ATruncatedFileReportsFailureOnceAndNothingAfter) {
    Player player = newPlayer();
    TestWindow owner(160, 120);
    ASSERT_TRUE(player->OpenMedia(clip(Clip::Truncated).c_str()));
    ASSERT_TRUE(player->PlayInWindow(owner.id(), ProgressLog::record, 2));
    ASSERT_TRUE(ProgressLog::waitFor(
        2, [](int32_t p) { return p == -1; }, milliseconds(6000)));
    // Gives a stray report time to arrive, so that the checks on the last entry and on the counts
    // mean something.
    pauseFor(1200);
    const std::vector<int32_t> reports = ProgressLog::of(2);
    EXPECT_EQ(reports.back(), -1) << "reports after the failure";
    EXPECT_EQ(std::count(reports.begin(), reports.end(), -1), 1);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 100), 0);
    EXPECT_EQ(player->GetPosition(), 0);
    // The player can start over, and closes cleanly.
    EXPECT_TRUE(player->PlayInWindow(owner.id(), ProgressLog::record, 3));
    player->CloseMedia();
    EXPECT_EQ(player->GetDuration(), 0);
}

TEST_F(PlayerTest, VolumeIsKeptInHundredthsOfADecibel) {
    Player player = newPlayer();
    ASSERT_TRUE(player->OpenMedia(clip(Clip::Mp4).c_str()));
    EXPECT_EQ(player->GetVolume(), 0);
    // The values include both ends, -10000 and 0, and the smallest step, -1. The tolerance of 10
    // is a tenth of a decibel.
    for (int32_t v : {-2000, -1, -600, -10000, 0}) {
        EXPECT_TRUE(player->SetVolume(v));
        EXPECT_NEAR(player->GetVolume(), v, 10);
    }
    // The same player now holds a file without sound: setting the volume is refused and the volume
    // reads 0.
    ASSERT_TRUE(player->OpenMedia(clip(Clip::SilentMp4).c_str()));
    EXPECT_FALSE(player->SetVolume(-2000));
    EXPECT_EQ(player->GetVolume(), 0);
}

TEST_F(PlayerTest, StartingASecondPlayerTakesTheReportsAway) {
    Player first = newPlayer(), second = newPlayer();
    TestWindow ownerA(160, 120), ownerB(160, 120);
    ASSERT_TRUE(first->OpenMedia(clip(Clip::Mp4).c_str()));
    ASSERT_TRUE(second->OpenMedia(clip(Clip::Avi).c_str()));
    ASSERT_TRUE(first->PlayInWindow(ownerA.id(), ProgressLog::record, 0));
    // The first player must have reported at least once; otherwise its later silence would prove
    // nothing.
    ASSERT_TRUE(ProgressLog::waitFor(
        0, [](int32_t) { return true; }, milliseconds(2000)));
    ASSERT_TRUE(second->PlayInWindow(ownerB.id(), ProgressLog::record, 1));
    // Counted once the second PlayInWindow has returned, so one more report from the first player
    // breaks the equality below.
    const size_t firstReports = ProgressLog::of(0).size();
    pauseFor(1200);
    EXPECT_EQ(ProgressLog::of(0).size(), firstReports);
    EXPECT_GE(ProgressLog::of(1).size(), 2u);
    EXPECT_GT(first->GetPosition(), 0) << "the first plays on, unreported";
    // Stopping the first leaves the second reporting.
    first->StopPlayback();
    const size_t secondReports = ProgressLog::of(1).size();
    pauseFor(700);
    EXPECT_GT(ProgressLog::of(1).size(), secondReports);
}

// Atomic because the test's thread sets g_stopped while the player's reporting thread reads it and
// counts in g_late.
std::atomic<bool> g_stopped{false};
std::atomic<int> g_late{0};

bool recordLate(int32_t, int32_t) {
    if (g_stopped) ++g_late;
    return true;
}

TEST_F(PlayerTest, NoReportOnceStopReturns) {
    Player player = newPlayer();
    TestWindow owner(160, 120);
    ASSERT_TRUE(player->OpenMedia(clip(Clip::Short).c_str()));
    // The fixed seed makes the random engine give the same numbers in every execution of the test.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(400, 600);  // around the first tick
    for (int run = 0; run < 8; ++run) {
        // Cleared before playback starts, or the new run's rightful reports would count as late.
        g_stopped = false;
        ASSERT_TRUE(player->PlayInWindow(owner.id(), recordLate, 0));
        pauseFor(delay(random));
        player->StopPlayback();
        // Set only after StopPlayback has returned, so a report delivered during the call is still
        // allowed.
        g_stopped = true;
        // The last run waits 700 ms, longer than the longest delay before a stop, so a tick left
        // pending has time to show itself. The other runs wait just 20 ms.
        pauseFor(run == 7 ? 700 : 20);
        ASSERT_EQ(g_late, 0) << "run " << run;
    }
}

}  // namespace
}  // namespace kavelo::test
