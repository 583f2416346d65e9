// The plumbing every pipeline and window of the engine shares: the preroll
// wait under the one bus policy, and the one X error guard.
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pipeline/gst_runtime.h"
#include "pipeline/pipeline_states.h"
#include "pipeline/x_error_guard.h"
#include "temp_dir.h"
#include "xvfb_display.h"

namespace {

using namespace kavelo::pipeline;
using Clock = std::chrono::steady_clock;

// A pipeline from a launch line, its bus under the one policy.
GstElement* launch(const std::string& line) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
    if (error) g_error_free(error);
    if (pipeline) keepEndsOnly(pipeline);
    return pipeline;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class PrerollWait : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ensureGstreamer()); }
};

TEST_F(PrerollWait, DoneOnceTheSinkHoldsDataAndNoOtherMessagePilesUp) {
    GstElement* pipeline = launch("videotestsrc num-buffers=3 ! fakesink");
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pauseAndPreroll(pipeline, 5000), Preroll::Done);
    GstBus* bus = gst_element_get_bus(pipeline);
    EXPECT_FALSE(gst_bus_have_pending(bus)) << "state changes, stream start... stay off the bus";
    gst_object_unref(bus);
    releasePipeline(pipeline);
}

// A file of no known type: the decoder posts an error while the state change
// is pending. The wait ends at once and leaves the error to its reader.
TEST_F(PrerollWait, AnErrorEndsTheWaitAtOnceAndStaysOnTheBus) {
    kavelo::test::TempDir dir;
    const std::string junk = dir.file("junk.bin");
    kavelo::test::writeFile(junk, std::string(4096, 'x'));
    GstElement* pipeline = launch("filesrc location=" + junk + " ! decodebin ! fakesink");
    ASSERT_NE(pipeline, nullptr);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(pauseAndPreroll(pipeline, 20000), Preroll::Failed);
    EXPECT_LT(secondsSince(start), 5.0);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* error = gst_bus_timed_pop_filtered(bus, GST_SECOND, GST_MESSAGE_ERROR);
    EXPECT_NE(error, nullptr);
    if (error) gst_message_unref(error);
    gst_object_unref(bus);
    releasePipeline(pipeline);
}

// appsrc without data never prerolls and posts nothing.
TEST_F(PrerollWait, EndsAtItsTimeOutOrWhenStopped) {
    GstElement* pipeline = launch("appsrc ! fakesink");
    ASSERT_NE(pipeline, nullptr);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(pauseAndPreroll(pipeline, 300), Preroll::TimedOut);
    EXPECT_GE(secondsSince(start), 0.3);
    EXPECT_LT(secondsSince(start), 2.0);

    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    start = Clock::now();
    EXPECT_EQ(waitForPreroll(pipeline, 20000, &stop), Preroll::Stopped);
    EXPECT_LT(secondsSince(start), 2.0);
    stopper.join();
    releasePipeline(pipeline);
}

// Errors the guard does not take reach the handler that was there before it.
std::atomic<int> g_passedOn{0};
int countPassedOn(Display*, XErrorEvent*) {
    ++g_passedOn;
    return 0;
}

class XErrorGuard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_FALSE(kavelo::test::xvfbDisplay().empty());
        XSetErrorHandler(countPassedOn);  // before the guard's first use in this process
    }
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        g_passedOn = 0;
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
    // Asks for the attributes of a window that does not exist: BadWindow.
    void badWindow(Display* d, Window window) {
        XWindowAttributes a;
        XGetWindowAttributes(d, window, &a);
        XSync(d, False);
    }
    // Asks for the name of an atom that does not exist: BadAtom about that id.
    void badAtom(Display* d, unsigned long id) {
        char* name = XGetAtomName(d, Atom(id));
        if (name) XFree(name);
        XSync(d, False);
    }
    static constexpr Window kNoSuchWindow = 0x7FFFFFF0;
    Display* display_ = nullptr;
};

TEST_F(XErrorGuard, ErrorsOnAWatchedConnectionAreNotedForItAlone) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    watchXConnection(display_);
    watchXConnection(other);
    badAtom(display_, kNoSuchWindow);
    EXPECT_TRUE(takeXErrors(display_));
    EXPECT_FALSE(takeXErrors(display_)) << "noted once";
    EXPECT_FALSE(takeXErrors(other));
    forgetXConnection(other);
    XCloseDisplay(other);
    forgetXConnection(display_);
    badAtom(display_, kNoSuchWindow);  // no longer watched: passed on
    EXPECT_EQ(g_passedOn, 1);
}

TEST_F(XErrorGuard, GoneWindowsAndGuardedWindowsAreNeverFatalOtherErrorsArePassedOn) {
    guardXWindow(kNoSuchWindow);
    badWindow(display_, kNoSuchWindow + 0x10);  // a window that is gone, on any connection
    EXPECT_EQ(g_passedOn, 0);
    badAtom(display_, kNoSuchWindow);  // any error about a guarded window
    EXPECT_EQ(g_passedOn, 0);
    releaseXWindow(kNoSuchWindow);
    badAtom(display_, kNoSuchWindow);
    EXPECT_EQ(g_passedOn, 1);
}

}  // namespace
