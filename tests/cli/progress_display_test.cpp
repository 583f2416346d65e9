/*
 * Feeds scripted percentages to a display that writes into memory, then compares the complete
 * text, control characters included. Times are passed in as fixed points instead of being read
 * from a clock, so elapsed and remaining times come out the same in every run. Line output, the
 * bar and quiet mode are covered in turn, followed by the duration arithmetic below them.
 */
#include "progress_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kavelo::cli {
namespace {

using std::chrono::seconds;

struct Value {
    int percent;
    const char* stage;
    int at;  // seconds since the start
};

// Feeds values to a display and returns what it wrote.
std::string render(DisplayMode mode, int width, const std::vector<Value>& values) {
    char* buffer = nullptr;
    size_t size = 0;
    // The buffer and size are dependable only after a flush or close, so the text is taken after
    // fclose. The buffer then belongs to the caller, who must free it.
    std::FILE* out = open_memstream(&buffer, &size);
    {
        // The inner scope destroys the display before its stream is closed.
        ProgressDisplay display(out, mode, width);
        Clock::time_point start{};
        for (const Value& v : values) display.progress(v.percent, v.stage, start + seconds(v.at));
        display.finish();
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Off a terminal: a line when a stage (or a further pass of one) starts and
// each time it passes another 10 %; -1 neither moves the stage nor starts one.
TEST(ProgressDisplay, LinesAtEachStageAndEveryTenPercent) {
    std::string text = render(DisplayMode::Lines, 0,
                              {{0, "video", 0},
                               {0, "video", 1},
                               {5, "video", 2},
                               {50, "video", 10},
                               {57, "video", 11},
                               {99, "video", 19},
                               {-1, "video", 20},
                               {40, "video", 20},
                               {45, "video", 21},
                               {60, "video", 22},
                               {3, "sound", 22},
                               {25, "sound", 27},
                               {-1, "sound", 28},
                               {29, "sound", 28},
                               {0, "multiplex", 30},
                               {100, "multiplex", 31}});
    // Time left is elapsed * (100 - percent) / percent, counted from the start of the pass. For
    // sound, 25 % after 5 s gives 5 * 75 / 25 = 15 s; at 0 % there is nothing to divide by, hence
    // the dashes. The 40 after 99 is a fall, so the clock restarts there, and 60 two seconds later
    // leaves 2 * 40 / 60, cut to 1 s. The values 5, 57, 45 and 29 reach no new ten and print
    // nothing.
    EXPECT_EQ(text,
              "video:       0%  00:00 elapsed  --:-- left\n"
              "video:      50%  00:10 elapsed  00:10 left\n"
              "video:      99%  00:19 elapsed  00:00 left\n"
              "video:      40%  00:00 elapsed  00:00 left\n"  // a further pass
              "video:      60%  00:02 elapsed  00:01 left\n"
              "sound:       3%  00:00 elapsed  00:00 left\n"
              "sound:      25%  00:05 elapsed  00:15 left\n"
              "multiplex:   0%  00:00 elapsed  --:-- left\n"
              "multiplex: 100%  00:01 elapsed  00:00 left\n");
}

TEST(ProgressDisplay, BarFillsTheTerminalWidthAndEndsEachStageOnItsOwnLine) {
    // One column of the 62 stays free. The status takes 42 and the brackets with their space 3,
    // which leaves 16 cells: 50 % fills 8, and 10 % fills 1.6, cut to 1. Each redraw starts with a
    // carriage return and ends by erasing the rest of the line; a line feed comes only when the
    // stage changes or the display finishes.
    std::string text = render(DisplayMode::Bar, 62, {{50, "video", 0}, {10, "sound", 4}});
    const std::string status1 = "video:      50%  00:00 elapsed  00:00 left";
    const std::string status2 = "sound:      10%  00:00 elapsed  00:00 left";
    // 61 columns: "[" + 16 + "] " + status.
    EXPECT_EQ(text, "\r[########........] " + status1 + "\x1b[K\n\r[#...............] " + status2 +
                        "\x1b[K\n");
}

TEST(ProgressDisplay, QuietShowsOnlyMessages) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ProgressDisplay display(out, DisplayMode::Quiet, 80);
    display.progress(10, "video", Clock::time_point{});
    display.message("Unknown audio sampling rate");
    // Neither progress nor a later refresh may leave a trace, so the message must be the entire
    // output.
    display.refresh(Clock::time_point{} + seconds(3));
    display.finish();
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), "Unknown audio sampling rate\n");
    std::free(buffer);
}

// Hours appear only from 3600 s on: 3725 is 1 h, 2 min and 5 s. A negative duration is shown as
// zero. For the estimate, 25 % in 30 s leaves 30 * 75 / 25 = 90 s.
TEST(ProgressDisplay, Durations) {
    EXPECT_EQ(formatDuration(seconds(0)), "00:00");
    EXPECT_EQ(formatDuration(seconds(3599)), "59:59");
    EXPECT_EQ(formatDuration(seconds(3725)), "1:02:05");
    EXPECT_EQ(formatDuration(seconds(-5)), "00:00");
    EXPECT_EQ(estimateRemaining(seconds(30), 25), seconds(90));
}

}  // namespace
}  // namespace kavelo::cli
