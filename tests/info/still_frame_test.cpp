// Still frames under Xvfb: ShowFrame(n) into a 320x240 window shows ffmpeg's
// decode of frame n scaled to 320x240; a hidden window stays as it was; a
// destroyed window gives no crash and no X error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "avi_test_util.h"
#include "media_fixture.h"
#include "play/media_info.h"
#include "run_command.h"
#include "temp_dir.h"
#include "xvfb_display.h"

// Xlib's macros (None, Status...) come last so they cannot clash with the above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kavelo::test {
namespace {

constexpr int kWidth = 320, kHeight = 240;
// The background of the test windows. It stays visible wherever nothing has been drawn, so
// untouched pixels can be recognised.
constexpr unsigned long kMagenta = 0xFF00FF;

// Gives each test its own X connection, plus helpers to make a window, wait until it is visible
// and read its pixels back.
class StillFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(xvfbDisplay().empty()) << "Xvfb did not start";
        // A null name makes Xlib take the display from the DISPLAY variable.
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when display_ may still be null.
        if (display_) XCloseDisplay(display_);
    }

    Window makeWindow(bool mapped) {
        Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight,
                                       0, 0, kMagenta);
        // The events are selected before the window is mapped. Otherwise the Expose event that
        // showWindow waits for could be missed, and the wait would not end.
        XSelectInput(display_, w, StructureNotifyMask | ExposureMask);
        if (mapped) showWindow(w);
        return w;
    }

    void showWindow(Window w) {
        XMapWindow(display_, w);
        XEvent event;
        // Blocks until the server reports the window exposed, discarding the structure events that
        // arrive before that. XWindowEvent also flushes the pending map request.
        do XWindowEvent(display_, w, StructureNotifyMask | ExposureMask, &event);
        while (event.type != Expose);
        XSync(display_, False);
    }

    // The window's pixels as top-down BGR0.
    std::vector<uint8_t> screenshot(Window w) {
        XSync(display_, False);
        std::vector<uint8_t> pixels;
        // The window has to be mapped by now, since XGetImage on an unviewable window is an X
        // error. A null image is returned to the caller as an empty vector.
        XImage* image = XGetImage(display_, w, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) return pixels;
        pixels.resize(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Takes blue from the low byte, then green, then red. The magenta background
                // 0xFF00FF becomes the bytes FF 00 FF 00. The fourth byte is set to zero whatever
                // the server keeps there.
                const unsigned long p = XGetPixel(image, x, y);
                uint8_t* out = &pixels[(size_t(y) * kWidth + x) * 4];
                out[0] = uint8_t(p), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p >> 16);
                out[3] = 0;
            }
        XDestroyImage(image);
        return pixels;
    }

    Display* display_ = nullptr;
};

// Saves BGR0 pixels as build/test-artifacts/info/<name>.png for a look.
void saveArtifact(const std::vector<uint8_t>& pixels, const std::string& name) {
    const std::string folder = binDir() + "/../test-artifacts/info";
    runCommand({"mkdir", "-p", folder});
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    // PPM wants red first, so the three colour bytes are written in reverse order and the padding
    // byte is dropped. With an empty picture the loop does not run.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        ppm += {char(pixels[i + 2]), char(pixels[i + 1]), char(pixels[i])};
    writeFile(folder + "/" + name + ".ppm", ppm);
    // The result of the command is ignored: the pictures are an aid for people, and a failed
    // conversion does not fail the test.
    runCommand({"convert", folder + "/" + name + ".ppm", folder + "/" + name + ".png"});
    std::remove((folder + "/" + name + ".ppm").c_str());
}

// One clip and the frame to show from it, counted from 0. The file name's extension also tells
// ffmpeg which container to write, unless the arguments name one with "-f".
struct FrameCase {
    const char* label;
    const char* file;
    std::vector<std::string> args;
    int frame;
};

class StillFrameMatches : public StillFrames, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(StillFrameMatches, FfmpegsDecodeScaledToTheWindow) {
    const FrameCase& c = GetParam();
    TempDir dir;
    const std::string path = makeMedia(dir, c.file, c.args);
    ASSERT_FALSE(path.empty());
    const auto wanted = ffmpegScaledFrame(dir, path, c.frame, kWidth, kHeight);
    // A second reference, six frames later, for the check that the right frame is shown. It has to
    // exist in the clip: half a second at 25 frames per second has at least frames 0 to 11, so
    // frame 5 with neighbour 11 still fits.
    const auto neighbour = ffmpegScaledFrame(dir, path, c.frame + 6, kWidth, kHeight);
    ASSERT_EQ(wanted.size(), size_t(kWidth) * kHeight * 4);

    Window w = makeWindow(true);
    morvane::MediaInfo info;
    // The window is set before the file is opened, because opening can already draw into it.
    EXPECT_EQ(info.SetFrameWindow(w), w);
    ASSERT_TRUE(info.OpenInfo(path.c_str()));
    EXPECT_TRUE(info.ShowFrame(c.frame));
    const auto shown = screenshot(w);
    saveArtifact(shown, std::string("still-") + c.label);
    saveArtifact(wanted, std::string("still-") + c.label + "-ffmpeg");
    const double match = psnr(shown, wanted);
    RecordProperty("psnr", std::to_string(match));
    // 30 dB leaves room for small differences between two decoders and scalers. As frames of one
    // clip can look alike, the next check also demands that the picture is closer to the wanted
    // frame than to the later one.
    EXPECT_GE(match, 30.0) << c.label;
    EXPECT_GT(match, psnr(shown, neighbour)) << "frame " << c.frame << " is the one shown";
    XDestroyWindow(display_, w);
}

using Args = std::vector<std::string>;

// The clips cover pictures that stand alone (stored DIB, MJPEG) and pictures predicted from
// others. With "-g 12" frame 9 normally lies between key frames, as does frame 13 with "-g 10", so
// decoding only the asked frame's own data would not give the right picture.
INSTANTIATE_TEST_SUITE_P(
    Files, StillFrameMatches,
    ::testing::Values(FrameCase{"avi_mpeg4", "a.avi",
                                Args{"-f", "lavfi", "-i", "testsrc2=s=176x144:r=25:d=1", "-c:v",
                                     "mpeg4", "-g", "12", "-q:v", "3"},
                                9},
                      FrameCase{"avi_stored_dib", "raw.avi",
                                Args{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=0.5", "-c:v",
                                     "rawvideo", "-pix_fmt", "bgr24"},
                                5},
                      FrameCase{"avi_mjpeg_422", "mjpeg.avi",
                                Args{"-f", "lavfi", "-i", "testsrc2=s=400x300:r=25:d=0.5", "-c:v",
                                     "mjpeg", "-q:v", "3"},
                                4},
                      FrameCase{"mp4_h264", "a.mp4",
                                Args{"-f", "lavfi", "-i", "testsrc2=s=176x144:r=25:d=1", "-c:v",
                                     "libx264", "-g", "10", "-crf", "18"},
                                13},
                      FrameCase{"mpeg2_program", "a.mpg",
                                Args{"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25:d=1", "-c:v",
                                     "mpeg2video", "-q:v", "3", "-f", "vob"},
                                8}),
    [](const auto& info) { return std::string(info.param.label); });

// There is no ShowFrame call here: OpenInfo alone must draw frame 0. The clip already has the
// window's size.
TEST_F(StillFrames, OpeningAnAviShowsItsFirstFrame) {
    TempDir dir;
    const std::string avi = makeMedia(
        dir, "a.avi", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=0.4", "-c:v", "mjpeg"});
    ASSERT_FALSE(avi.empty());
    Window w = makeWindow(true);
    morvane::MediaInfo info;
    info.SetFrameWindow(w);
    ASSERT_TRUE(info.OpenInfo(avi.c_str()));
    EXPECT_GE(psnr(screenshot(w), ffmpegScaledFrame(dir, avi, 0, kWidth, kHeight)), 30.0);
    XDestroyWindow(display_, w);
}

TEST_F(StillFrames, AHiddenWindowStaysAsItWas) {
    TempDir dir;
    const std::string avi = makeMedia(
        dir, "a.avi", {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=0.4", "-c:v", "mjpeg"});
    ASSERT_FALSE(avi.empty());
    // The window exists but is not mapped while the file is opened and the frame asked for.
    // ShowFrame still has to report success.
    Window w = makeWindow(false);
    morvane::MediaInfo info;
    info.SetFrameWindow(w);
    ASSERT_TRUE(info.OpenInfo(avi.c_str()));
    EXPECT_TRUE(info.ShowFrame(3));
    // Mapping makes the server paint the background. A frame that appeared now would have been
    // drawn late or kept from before, and would show up as pixels that are not magenta.
    showWindow(w);
    const auto pixels = screenshot(w);
    ASSERT_FALSE(pixels.empty());
    size_t magenta = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        magenta += pixels[i] == 0xFF && pixels[i + 1] == 0 && pixels[i + 2] == 0xFF;
    // Each pixel has to match, all 320 * 240 = 76800 of them, so even a partly drawn frame fails
    // the test.
    EXPECT_EQ(magenta, pixels.size() / 4);
    XDestroyWindow(display_, w);
}

// The engine's error output while f runs.
template <typename F>
std::string stderrOf(const TempDir& dir, F f) {
    // Text that is already buffered must go to the real stderr before the switch, or it would be
    // counted as output of f.
    std::fflush(stderr);
    const std::string path = dir.file("stderr.txt");
    FILE* capture = std::fopen(path.c_str(), "w");
    // The redirection works on the descriptor, not on the stream, so it also catches what
    // libraries inside the process write. The saved copy is what brings the real stderr back
    // afterwards.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    f();
    // Flushed while the descriptor still points to the file. Later the text would go to the real
    // stderr and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(capture);
    return readFile(path);
}

TEST_F(StillFrames, ADestroyedWindowGivesNoCrashAndNoXError) {
    TempDir dir;
    const Args clip = {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=0.4"};
    Args aviArgs = clip, mp4Args = clip;
    aviArgs.insert(aviArgs.end(), {"-c:v", "mjpeg"});
    mp4Args.insert(mp4Args.end(), {"-c:v", "libx264"});
    const std::string avi = makeMedia(dir, "a.avi", aviArgs);
    const std::string mp4 = makeMedia(dir, "a.mp4", mp4Args);
    ASSERT_FALSE(avi.empty() || mp4.empty());
    Window w = makeWindow(true);
    XDestroyWindow(display_, w);
    // Waits until the server has carried out the destruction, so the engine is given an id that is
    // already invalid.
    XSync(display_, False);

    morvane::MediaInfo info;
    info.SetFrameWindow(w);
    // Xlib's default error handler prints to stderr and ends the process, so an empty capture
    // together with reaching the check below shows that no X error was reported. Both an AVI and
    // an MP4 file go through the same steps.
    const std::string errors = stderrOf(dir, [&] {
        for (const std::string& path : {avi, mp4}) {
            EXPECT_TRUE(info.OpenInfo(path.c_str()));
            EXPECT_TRUE(info.ShowFrame(2));
        }
    });
    EXPECT_EQ(errors, "");
}

}  // namespace
}  // namespace kavelo::test
