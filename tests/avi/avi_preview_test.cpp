// Preview drawing into an X window under Xvfb: scaled, on the drawing
// thread's own connection, and silent for a null, unknown or closed window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AVILib/preview_x11.h"
#include "run_command.h"

// Xlib's macros (None, Status...) come last so they cannot clash with the above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kavelo::test {
namespace {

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
        // The number ends with a line break; the pipe stays open while the server
        // runs, since it may write again and a closed pipe would end it.
        pipe_ = fds[0];
        std::string name = ":";
        char c = 0;
        while (::read(pipe_, &c, 1) == 1 && c != '\n') name += c;
        if (name.size() < 2) return;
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
        if (pipe_ >= 0) ::close(pipe_);
    }
    Display* display() const { return display_; }

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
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
    if (!x.display())
        GTEST_SKIP() << "no Xvfb display (" << (getenv("DISPLAY") ? getenv("DISPLAY") : "") << ")";
    Display* d = x.display();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 40, 20, 0, 0, 0);
    XMapWindow(d, w);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // A 2x2 bottom-up frame: bottom row red, green; top row blue, white.
    const uint8_t frame[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    std::thread drawer([&] {  // drawing happens on another thread, as in a conversion
        morvane::drawPreviewFrame(w, frame, 2, 2);
        morvane::drawPreviewFrame(0, frame, 2, 2);          // no window: nothing
        morvane::drawPreviewFrame(0x7FFFFF0, frame, 2, 2);  // no such window: nothing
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
