// Progress of a conversion on standard error: one bar per stage on a terminal,
// a line per stage and per 10 % otherwise, nothing when quiet. A new name or a
// fall in the percentage (a further pass of a stage) starts a new bar or line.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

namespace kavelo::cli {

using Clock = std::chrono::steady_clock;

enum class DisplayMode { Quiet, Lines, Bar };

// "mm:ss", or "h:mm:ss" from one hour on.
std::string formatDuration(Clock::duration d);

// Time left in a stage that reached percent (1..99) after elapsed.
Clock::duration estimateRemaining(Clock::duration elapsed, int percent);

class ProgressDisplay {
public:
    ProgressDisplay(std::FILE* out, DisplayMode mode, int width);

    // One value of the progress callback of the named stage, in the order they
    // came. -1 (a failure report) starts no stage and moves no bar.
    void progress(int percent, const std::string& stage, Clock::time_point at);
    // Redraws the bar so that its clock moves between progress values.
    void refresh(Clock::time_point now);
    // A text on a line of its own; shown in every mode.
    void message(const std::string& text);
    // Ends the bar's line.
    void finish();

private:
    std::string statusText(Clock::time_point now) const;
    void drawBar(Clock::time_point now);
    void writeLine(Clock::time_point now);
    void endLine();

    std::FILE* out_;
    DisplayMode mode_;
    int width_;
    std::string stage_;
    int percent_ = -1;
    int lineDecile_ = -1;  // Lines: the tens of the last line written in this stage
    Clock::time_point stageStart_{};
    Clock::time_point lastAt_{};
    bool lineOpen_ = false;
};

}  // namespace kavelo::cli
