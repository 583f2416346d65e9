// The streaming fallback reader (GStreamer) in place of the libavcodec
// decoders, and preview drawing into an X window under Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "AVILib/avi_source.h"
#include "AVILib/avi_source_state.h"
#include "AVILib/preview_x11.h"
#include "avi_test_util.h"
#include "job/input_analysis.h"
#include "run_command.h"
#include "temp_dir.h"

// Xlib's macros (None, Status...) come last so they cannot clash with the above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kavelo::test {
namespace {

TEST(AviFallbackReader, DeliversTheSameFramesInOrderAndRepeatsWithoutDecoding) {
    TempDir dir;
    std::string avi = dir.file("in.avi");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=0.4", "-c:v",
                        "rawvideo", "-pix_fmt", "bgr24", avi}));
    auto reference = ffmpegFrames(avi, dir.path(), 96, 64);
    ASSERT_EQ(reference.size(), 10u);

    morvane::aviSource().fallbackUse = morvane::AviSource::Fallback::kAlways;
    {
        SourceSession session(avi);
        ASSERT_TRUE(session.ok());
        EXPECT_EQ(morvane::inputAnalysis().usesFallbackReader, 1);
        EXPECT_EQ(morvane::inputAnalysis().bitsPerPixel, 32);
        for (int n = 0; n < 10; ++n) {
            std::vector<uint8_t> frame = session.frame(n);
            ASSERT_EQ(maxColourDifference(frame, reference[size_t(n)]), 0) << "frame " << n;
            EXPECT_EQ(session.frame(n), frame);  // asked again: the same picture
            EXPECT_EQ(morvane::aviSource().fallbackReader->framesRead(), n + 1);
        }
    }
    morvane::aviSource().fallbackUse = morvane::AviSource::Fallback::kWhenNoDecoder;
}

// An Xvfb server for the test's lifetime.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (!haveProgram("Xvfb") || ::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {  // Xvfb picks a free display number and writes it to the pipe
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                     "-nolisten", "tcp", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        char number[16] = {};
        ssize_t n = ::read(fds[0], number, sizeof number - 1);
        ::close(fds[0]);
        if (n <= 0) return;
        std::string name = ":" + std::string(number, size_t(n));
        while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
        ::setenv("DISPLAY", name.c_str(), 1);
        for (int i = 0; i < 50 && !display_; ++i) {
            display_ = XOpenDisplay(nullptr);
            if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~VirtualDisplay() {
        if (display_) XCloseDisplay(display_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Display* display() const { return display_; }

private:
    pid_t pid_ = -1;
    Display* display_ = nullptr;
};

uint32_t pixelAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    uint32_t p = image ? uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF : 0xDEADBEEF;
    if (image) XDestroyImage(image);
    return p;
}

TEST(AviPreview, DrawsScaledIntoAVisibleWindowAndIgnoresBadWindows) {
    VirtualDisplay x;
    if (!x.display()) GTEST_SKIP() << "no Xvfb";
    Display* d = x.display();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 40, 20, 0, 0, 0);
    XMapWindow(d, w);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // A 2x2 bottom-up frame: bottom row red, green; top row blue, white.
    const uint8_t frame[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    std::thread drawer([&] {  // drawing happens on another thread, as in a conversion
        morvane::drawPreviewFrame(w, frame, 2, 2);
        morvane::drawPreviewFrame(0, frame, 2, 2);             // no window: nothing
        morvane::drawPreviewFrame(0x7FFFFF0, frame, 2, 2);     // no such window: nothing
    });
    drawer.join();
    XSync(d, False);
    EXPECT_EQ(pixelAt(d, w, 5, 5), 0x0000FFu);    // top left: blue
    EXPECT_EQ(pixelAt(d, w, 35, 5), 0xFFFFFFu);   // top right: white
    EXPECT_EQ(pixelAt(d, w, 5, 15), 0xFF0000u);   // bottom left: red
    EXPECT_EQ(pixelAt(d, w, 35, 15), 0x00FF00u);  // bottom right: green

    XDestroyWindow(d, w);
    XSync(d, False);
    std::thread([&] { morvane::drawPreviewFrame(w, frame, 2, 2); }).join();  // closed: nothing
}

}  // namespace
}  // namespace kavelo::test
