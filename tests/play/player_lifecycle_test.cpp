// The player's answers when closed or given bad input, and repeated
// open/play/close cycles (run under AddressSanitizer for leaks).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "play/media_player.h"
#include "play_fixtures.h"
#include "temp_dir.h"
#include "x_test_window.h"
#include "xvfb_display.h"

// GLib's slice allocator keeps freed blocks, which hides leaks from
// LeakSanitizer; plain malloc lets it see them. Set before GLib's first use.
[[maybe_unused]] const bool kPlainMalloc = ::setenv("G_SLICE", "always-malloc", 1) == 0;

// GLib leaves its first quark block behind when the table grows, once per
// process; LeakSanitizer's fast unwinding sees only g_malloc for it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:g_malloc$\n";
}

namespace morvane {
namespace {

using kavelo::test::Clip;

bool ignoreProgress(int32_t, int32_t) { return true; }

void expectClosed(MediaPlayer& player) {
    EXPECT_EQ(player.GetDuration(), 0);
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_FALSE(player.HasAudio());
    EXPECT_FALSE(player.HasVideo());
    EXPECT_FALSE(player.SetVolume(-100));
    EXPECT_EQ(player.GetVolume(), 0);
    EXPECT_FALSE(player.SeekTo(1000));
    EXPECT_FALSE(player.PausePlayback());
    EXPECT_EQ(player.ResumePlayback(), 0);
    EXPECT_FALSE(player.ToggleFullScreen());
    EXPECT_FALSE(player.FitVideoToWindow());
    EXPECT_EQ(player.ForwardOwnerMessage(0, 15, 0, 0), 0);
    int32_t w = -1, h = -1;
    player.GetVideoSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    player.GetVideoSize(nullptr, nullptr);
    EXPECT_FALSE(player.PlayInWindow(0, ignoreProgress, 1));
    player.StopPlayback();
    player.CloseMedia();
}

TEST(PlayerLifecycle, AClosedPlayerAnswersZeroAndFalse) {
    MediaPlayer player;
    expectClosed(player);
}

TEST(PlayerLifecycle, FilesThatDoNotPlayAreRefused) {
    kavelo::test::TempDir dir;
    kavelo::test::writeFile(dir.file("notes.txt"), "not a media file\n");
    kavelo::test::writeFile(dir.file("empty.mp4"), "");
    const std::string mp4 = kavelo::test::makeClip(dir.path(), Clip::Mp4);
    ASSERT_FALSE(mp4.empty());
    kavelo::test::writeFile(dir.file("head.mp4"), kavelo::test::readFile(mp4).substr(0, 200));
    MediaPlayer player;
    const std::string names[] = {"",
                                 dir.file("missing.avi"),
                                 dir.file("notes.txt"),
                                 dir.file("empty.mp4"),
                                 dir.file("head.mp4"),
                                 dir.path()};
    EXPECT_FALSE(player.OpenMedia(nullptr));
    for (const std::string& name : names) {
        EXPECT_FALSE(player.OpenMedia(name.c_str())) << name;
        expectClosed(player);
    }
    // A refused file also closes the one that was open.
    ASSERT_TRUE(player.OpenMedia(mp4.c_str()));
    EXPECT_FALSE(player.OpenMedia(dir.file("notes.txt").c_str()));
    expectClosed(player);
}

TEST(PlayerLifecycle, RepeatedOpenPlayCloseCycles) {
    ASSERT_FALSE(kavelo::test::xvfbDisplay().empty());
    kavelo::test::TempDir dir;
    const std::string video = kavelo::test::makeClip(dir.path(), Clip::Short);
    const std::string sound = kavelo::test::makeClip(dir.path(), Clip::Mp3);
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(sound.empty());
    kavelo::test::TestWindow owner(160, 120);
    for (int cycle = 0; cycle < 50; ++cycle) {
        MediaPlayer player;
        const std::string& file = cycle % 5 == 4 ? sound : video;
        ASSERT_TRUE(player.OpenMedia(file.c_str())) << cycle;
        // Every seventh cycle the video gets a window of its own.
        const unsigned long window = cycle % 7 == 6 ? 0 : owner.id();
        ASSERT_TRUE(player.PlayInWindow(window, ignoreProgress, cycle)) << cycle;
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 3 * 40));
        if (cycle % 2) player.StopPlayback();
        player.CloseMedia();
        expectClosed(player);
        ASSERT_EQ(PlayPipeline::unreleased(), 0)
            << "a closed pipeline is still held, cycle " << cycle;
    }
}

}  // namespace
}  // namespace morvane
