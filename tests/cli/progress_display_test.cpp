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

// Feeds (percent, seconds since start) pairs to a display and returns what it wrote.
std::string render(DisplayMode mode, int width, const std::vector<std::pair<int, int>>& values) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
        ProgressDisplay display(out, mode, width);
        Clock::time_point start{};
        for (auto [percent, at] : values) display.progress(percent, start + seconds(at));
        display.finish();
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(ProgressDisplay, DropInPercentStartsNumberedStage) {
    // -1 is a failure report: it neither moves the bar nor counts as a drop.
    std::string text = render(DisplayMode::Lines, 0,
                              {{0, 0},
                               {0, 1},
                               {50, 10},
                               {99, 19},
                               {-1, 20},
                               {0, 20},
                               {25, 25},
                               {-1, 26},
                               {40, 28},
                               {0, 30},
                               {100, 31}});
    EXPECT_EQ(text,
              "stage 1:   0%  00:00 elapsed  --:-- left\n"
              "stage 1:  50%  00:10 elapsed  00:10 left\n"
              "stage 1:  99%  00:19 elapsed  00:00 left\n"
              "stage 2:   0%  00:00 elapsed  --:-- left\n"
              "stage 2:  25%  00:05 elapsed  00:15 left\n"
              "stage 2:  40%  00:08 elapsed  00:12 left\n"
              "stage 3:   0%  00:00 elapsed  --:-- left\n"
              "stage 3: 100%  00:01 elapsed  00:00 left\n");
}

TEST(ProgressDisplay, BarFillsTheTerminalWidthAndEndsEachStageOnItsOwnLine) {
    std::string text = render(DisplayMode::Bar, 60, {{50, 0}, {10, 4}});
    const std::string status1 = "stage 1:  50%  00:00 elapsed  00:00 left";
    const std::string status2 = "stage 2:  10%  00:00 elapsed  00:00 left";
    // 59 columns: "[" + 16 + "] " + status.
    EXPECT_EQ(text, "\r[########........] " + status1 + "\x1b[K\n\r[#...............] " + status2 +
                        "\x1b[K\n");
}

TEST(ProgressDisplay, QuietShowsOnlyMessages) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ProgressDisplay display(out, DisplayMode::Quiet, 80);
    display.progress(10, Clock::time_point{});
    display.message("Unknown audio sampling rate");
    display.refresh(Clock::time_point{} + seconds(3));
    display.finish();
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), "Unknown audio sampling rate\n");
    std::free(buffer);
}

TEST(ProgressDisplay, Durations) {
    EXPECT_EQ(formatDuration(seconds(0)), "00:00");
    EXPECT_EQ(formatDuration(seconds(3599)), "59:59");
    EXPECT_EQ(formatDuration(seconds(3725)), "1:02:05");
    EXPECT_EQ(formatDuration(seconds(-5)), "00:00");
    EXPECT_EQ(estimateRemaining(seconds(30), 25), seconds(90));
}

}  // namespace
}  // namespace kavelo::cli
