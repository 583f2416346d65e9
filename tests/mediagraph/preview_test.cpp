// The transcoder's preview under a private X server: with a window the video
// is drawn into it while the conversion runs (a screenshot is not a flat
// colour); with window 0 no window of the pipeline's own ever appears.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "media_check.h"
#include "morvane.h"
#include "progress_recorder.h"
#include "run_command.h"
#include "temp_dir.h"
#include "xvfb_display.h"

// Last: Xlib's macros (None, Bool) would clash with the test framework.
#include <X11/Xlib.h>

namespace {

using namespace kavelo::test;
using std::chrono::milliseconds;

const std::vector<std::string> kMp4 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(xvfbDisplay().empty()) << "Xvfb did not start";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        ASSERT_TRUE(makeClip(source_, kMp4, 8.0, "640x480"));
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
    unsigned topLevelWindows() {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        if (children) XFree(children);
        return count;
    }

    Display* display_ = nullptr;
    TempDir dir_;
    std::string source_ = dir_.file("in.mp4");
};

// Standard deviation of the screenshot's grey levels, 0..1 (ImageMagick).
double spread(const std::string& png) {
    auto r = runCommand(
        {"convert", png, "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:"});
    return r.exitCode == 0 ? std::atof(r.output.c_str()) : -1;
}

TEST_F(Preview, DrawsTheVideoIntoTheCallersWindow) {
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 320, 240,
                                              0, 0, BlackPixel(display_, 0));
    XMapWindow(display_, window);
    XSync(display_, False);
    MorvaneEngine* engine = NEW_MORVANE();
    ProgressRecorder recorder;
    ASSERT_TRUE(engine->ConvertToAvi(source_.c_str(), dir_.file("out.avi").c_str(), window,
                                     ProgressRecorder::callback, recorder.userValue()));
    const std::string artifacts = binDir() + "/../test-artifacts";
    mkdir(artifacts.c_str(), 0755);
    const std::string shot = artifacts + "/transcode_preview.png";
    double best = 0;
    // Grabbed as often as a grab allows: on an idle machine the job lasts well
    // under a second. The window keeps the last picture drawn, so one grab
    // after the end counts too.
    bool ended = false;
    while (!ended) {
        ended = recorder.waitForEnd(std::chrono::seconds(0));
        if (!ended) std::this_thread::sleep_for(milliseconds(50));
        const std::string grab = dir_.file("grab.png");
        if (runCommand({"import", "-window", std::to_string(window), grab}).exitCode != 0) continue;
        const double s = spread(grab);
        if (s > best) {
            best = s;
            runCommand({"cp", grab, shot});
        }
    }
    engine->Release();
    EXPECT_EQ(recorder.percents().back(), 100);
    EXPECT_GT(best, 0.05) << "the preview window stayed a flat colour; see " << shot;
    XDestroyWindow(display_, window);
}

TEST_F(Preview, WindowZeroOpensNoWindow) {
    const unsigned before = topLevelWindows();
    MorvaneEngine* engine = NEW_MORVANE();
    ProgressRecorder recorder;
    ASSERT_TRUE(engine->ConvertToAvi(source_.c_str(), dir_.file("out.avi").c_str(), 0,
                                     ProgressRecorder::callback, recorder.userValue()));
    unsigned most = before;
    while (!recorder.waitForEnd(std::chrono::seconds(0))) {
        most = std::max(most, topLevelWindows());
        std::this_thread::sleep_for(milliseconds(20));
    }
    engine->Release();
    EXPECT_EQ(recorder.percents().back(), 100);
    EXPECT_EQ(most, before);
}

TEST_F(Preview, AWindowThatIsGoneIsTreatedAsNone) {
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 64, 64, 0, 0, 0);
    XDestroyWindow(display_, window);
    XSync(display_, False);
    const unsigned before = topLevelWindows();
    MorvaneEngine* engine = NEW_MORVANE();
    ProgressRecorder recorder;
    ASSERT_TRUE(engine->ConvertToDivx(source_.c_str(), dir_.file("out.avi").c_str(), window,
                                      ProgressRecorder::callback, recorder.userValue()));
    ASSERT_TRUE(recorder.waitForEnd());
    engine->Release();
    EXPECT_EQ(recorder.percents().back(), 100);
    EXPECT_EQ(topLevelWindows(), before);
}

}  // namespace
