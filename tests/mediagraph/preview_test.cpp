// The transcoder's preview under a private X server: with a window the video
// is drawn into it while the conversion runs (a screenshot is not a flat
// colour); with window 0 no window of the pipeline's own ever appears.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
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

// A server for this program, handed to xvfbDisplay() through
// KAVELO_TEST_DISPLAY: the shared helper closes the pipe Xvfb reports its
// display number on before Xvfb has written the line break, and Xvfb ends
// when that write fails. Here the pipe stays open while the server runs.
bool startServer() {
    static std::string display = [] {
        if (std::getenv("KAVELO_TEST_DISPLAY"))
            return std::string(std::getenv("KAVELO_TEST_DISPLAY"));
        int fds[2];
        if (pipe(fds) != 0) return std::string();
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen", "0",
                   "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string name = ":";
        char c = 0;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') name += c;
        if (name.size() < 2) return std::string();
        setenv("KAVELO_TEST_DISPLAY", name.c_str(), 1);
        return name;
    }();
    return !display.empty();
}

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startServer()) << "Xvfb did not start";
        ASSERT_FALSE(xvfbDisplay().empty()) << "Xvfb did not start";
        for (int i = 0; i < 50 && !display_; ++i) {  // the server may still be starting
            display_ = XOpenDisplay(nullptr);
            if (!display_) std::this_thread::sleep_for(milliseconds(100));
        }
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
    while (!recorder.waitForEnd(std::chrono::seconds(0))) {
        std::this_thread::sleep_for(milliseconds(300));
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
