// Where the player's picture goes: a window of its own without an owner,
// the owner's client area after it is resized (aspect kept), full screen and
// back, and an owner that is destroyed while the video plays.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "play/media_player.h"
#include "play_fixtures.h"
#include "temp_dir.h"
#include "x_test_window.h"
#include "xvfb_display.h"

namespace morvane {
namespace {

using kavelo::test::Clip;
using kavelo::test::TestWindow;

// Stands in where PlayInWindow wants a callback; these tests look at windows and positions, not at
// reports.
bool ignoreProgress(int32_t, int32_t) { return true; }

void pauseFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The mean brightness of a column band of a packed RGB picture.
double bandMean(const std::vector<uint8_t>& rgb, int width, int x0, int x1) {
    // The height follows from the buffer: 460800 bytes at width 640 are 460800 / 3 / 640 = 240
    // rows.
    const int height = int(rgb.size() / 3 / size_t(width));
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + c];
    // The mean covers all three channels, from 0 for black to 255 for white. The band runs from x0
    // up to but not including x1 and must not be empty.
    return sum / (double(height) * (x1 - x0) * 3);
}

class PlayerWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(kavelo::test::xvfbDisplay().empty());
        dir_ = new kavelo::test::TempDir;
        mp4_ = kavelo::test::makeClip(dir_->path(), Clip::Mp4);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A failed ASSERT in SetUp keeps the test body from running, so no test starts without its
    // clip.
    void SetUp() override { ASSERT_FALSE(mp4_.empty()); }
    static inline kavelo::test::TempDir* dir_ = nullptr;
    static inline std::string mp4_;
};

TEST_F(PlayerWindowTest, WithoutAnOwnerTheVideoGetsAWindowOfItsOwn) {
    // The probe is never the owner; it lends its X connection for finding and reading the player's
    // window.
    TestWindow probe(10, 10);
    // Zero and an id that names no window must both lead to a window of the player's own.
    for (unsigned long owner : {0ul, 0x7ffffffful}) {
        SCOPED_TRACE(owner);
        MediaPlayer player;
        ASSERT_TRUE(player.OpenMedia(mp4_.c_str()));
        ASSERT_TRUE(player.PlayInWindow(owner, ignoreProgress, 0));
        pauseFor(700);
        const unsigned long own = probe.findTopLevel("clip.mp4");
        ASSERT_NE(own, 0u);
        const kavelo::test::WindowFacts facts = probe.facts(own);
        EXPECT_TRUE(facts.viewable);
        EXPECT_EQ(facts.width, 320);
        EXPECT_EQ(facts.height, 240);
        const std::vector<uint8_t> picture = probe.grabWindow(own);
        kavelo::test::saveArtifact("player-own-window", picture, 320, 240);
        EXPECT_GT(kavelo::test::greenSpread(picture), 100);
        EXPECT_FALSE(player.FitVideoToWindow()) << "there is no owner to fit";
        player.CloseMedia();
        // The window must be gone after the close; a leftover would also be found by title in the
        // next round.
        EXPECT_EQ(probe.findTopLevel("clip.mp4"), 0u);
    }
}

TEST_F(PlayerWindowTest, FitVideoToWindowFillsTheResizedOwnerKeepingTheAspect) {
    TestWindow owner(320, 240);
    MediaPlayer player;
    ASSERT_TRUE(player.OpenMedia(mp4_.c_str()));
    ASSERT_TRUE(player.PlayInWindow(owner.id(), ignoreProgress, 0));
    ASSERT_NE(owner.child(), 0u);
    // Pausing and seeking to 2000 fix the picture, so it can be compared with one known reference
    // frame below.
    ASSERT_TRUE(player.PausePlayback());
    ASSERT_TRUE(player.SeekTo(2000));
    owner.resize(640, 240);
    ASSERT_TRUE(player.FitVideoToWindow());
    pauseFor(300);
    // The video window itself takes the full 640x240; the picture keeps its shape inside it.
    const kavelo::test::WindowFacts video = owner.facts(owner.child());
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 240);
    const std::vector<uint8_t> wide = owner.grab();
    kavelo::test::saveArtifact("player-fit-wide", wide, 640, 240);
    // A 4:3 picture in a 640x240 window: 320 wide in the middle, black bands beside.
    EXPECT_LT(bandMean(wide, 640, 0, 150), 8);
    // The picture covers columns 160 to 479. The bands are measured up to 149 and from 490, which
    // leaves ten columns on each side for a soft edge.
    EXPECT_LT(bandMean(wide, 640, 490, 640), 8);
    std::vector<uint8_t> middle;
    for (int y = 0; y < 240; ++y) {
        // Cuts the picture out of the wide grab: row 1 starts at pixel 640 + 160 = 800, byte 2400,
        // and gives 320 * 3 = 960 bytes.
        const auto row = wide.begin() + (y * 640 + 160) * 3;
        middle.insert(middle.end(), row, row + 320 * 3);
    }
    EXPECT_GE(kavelo::test::psnr(middle, kavelo::test::referenceFrame(mp4_, 2000, 320, 240)), 22);
}

TEST_F(PlayerWindowTest, FullScreenAndBack) {
    TestWindow owner(320, 240);
    MediaPlayer player;
    ASSERT_TRUE(player.OpenMedia(mp4_.c_str()));
    ASSERT_TRUE(player.PlayInWindow(owner.id(), ignoreProgress, 0));
    // The id is kept because the same window must go full screen and come back; once it has left
    // the owner, child() can no longer find it.
    const unsigned long video = owner.child();
    ASSERT_NE(video, 0u);
    ASSERT_TRUE(player.PausePlayback());
    ASSERT_TRUE(player.ToggleFullScreen());
    pauseFor(300);
    kavelo::test::WindowFacts facts = owner.facts(video);
    EXPECT_EQ(owner.child(), 0u) << "the video left the owner";
    EXPECT_TRUE(facts.viewable);
    EXPECT_EQ(facts.width, owner.screenWidth());
    EXPECT_EQ(facts.height, owner.screenHeight());
    const std::vector<uint8_t> screen = owner.grabWindow(video);
    kavelo::test::saveArtifact("player-full-screen", screen, facts.width, facts.height);
    EXPECT_GT(kavelo::test::greenSpread(screen), 100);

    ASSERT_TRUE(player.ToggleFullScreen());
    EXPECT_EQ(owner.child(), video);
    facts = owner.facts(video);
    EXPECT_TRUE(facts.viewable);
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
}

TEST_F(PlayerWindowTest, AnOwnerDestroyedWhilePlayingIsNoFault) {
    MediaPlayer player;
    ASSERT_TRUE(player.OpenMedia(mp4_.c_str()));
    {
        // The inner scope ends the owner while the player is still playing. The destructor
        // destroys the X window, and the X server destroys any child windows along with it.
        TestWindow owner(320, 240);
        ASSERT_TRUE(player.PlayInWindow(owner.id(), ignoreProgress, 0));
        pauseFor(300);
    }
    pauseFor(500);
    EXPECT_FALSE(player.FitVideoToWindow());
    // Playback had run for about 300 ms when the owner went, so a later position shows that it
    // continued without a window to draw in.
    EXPECT_GT(player.GetPosition(), 300);
    EXPECT_TRUE(player.SeekTo(1000));
    player.CloseMedia();
}

}  // namespace
}  // namespace morvane
