/*
 * Shows the progress of a job as a bar redrawn in place or as plain lines. progress() records each
 * new value with its time and notices when a stage begins; statusText() builds the text that both
 * forms share from that state. lineOpen_ marks a bar still lacking its newline, which endLine()
 * supplies before a message or a new stage. There is no lock, so calls must not overlap.
 */
#include "progress_display.h"

#include <algorithm>

namespace kavelo::cli {
namespace {

constexpr int kMinBarWidth = 10;

}  // namespace

std::string formatDuration(Clock::duration d) {
    // Clamped at 0 because the time left turns negative once a stage outlasts its estimate.
    long long s =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(d).count());
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    }
    return text;
}

// percent must not be 0, as it is the divisor. 30 s at 25 % gives 30 * 75 / 25 = 90 s left.
Clock::duration estimateRemaining(Clock::duration elapsed, int percent) {
    return elapsed * (100 - percent) / percent;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, DisplayMode mode, int width)
    : out_(out), mode_(mode), width_(width) {}

void ProgressDisplay::progress(int percent, const std::string& stage, Clock::time_point at) {
    if (percent < 0 || percent > 100) return;
    if (percent_ < 0 || percent < percent_ || stage != stage_) {
        endLine();
        stage_ = stage;
        stageStart_ = at;
        lineDecile_ = -1;
    } else if (percent == percent_) {
        // A repeated value leaves lastAt_ alone, so the time left goes on counting down from when
        // the value first came.
        return;
    }
    percent_ = percent;
    lastAt_ = at;
    if (mode_ == DisplayMode::Lines) {
        writeLine(at);
    } else if (mode_ == DisplayMode::Bar) {
        drawBar(at);
    }
}

void ProgressDisplay::refresh(Clock::time_point now) {
    if (mode_ == DisplayMode::Bar && percent_ >= 0) drawBar(now);
}

void ProgressDisplay::message(const std::string& text) {
    endLine();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void ProgressDisplay::finish() { endLine(); }

// "video:      45%  00:12 elapsed  00:15 left"; the time left counts down
// between progress values and is unknown at 0 %.
std::string ProgressDisplay::statusText(Clock::time_point now) const {
    std::string left = "--:--";
    if (percent_ >= 100) {
        left = "00:00";
    } else if (percent_ > 0) {
        // The estimate is fixed at the last value and the time since then is taken off: 90 s left,
        // 10 s later, shows 01:20.
        left = formatDuration(estimateRemaining(lastAt_ - stageStart_, percent_) - (now - lastAt_));
    }
    char text[128];
    std::snprintf(text, sizeof text, "%-10s %3d%%  %s elapsed  %s left", (stage_ + ":").c_str(),
                  percent_, formatDuration(now - stageStart_).c_str(), left.c_str());
    return text;
}

// A line at the start of a stage and each time it passes another 10 %.
void ProgressDisplay::writeLine(Clock::time_point now) {
    const int decile = percent_ / 10;
    // A jump from 9 to 35 % writes one line, not three.
    if (decile <= lineDecile_) return;
    lineDecile_ = decile;
    std::fprintf(out_, "%s\n", statusText(now).c_str());
    std::fflush(out_);
}

// The status text with a bar of '#' in the room the terminal leaves.
void ProgressDisplay::drawBar(Clock::time_point now) {
    std::string status = statusText(now);
    // Leaves the last column free so that the line does not wrap, and 3 characters for "[", "]"
    // and the space.
    int room = width_ - 1 - static_cast<int>(status.size()) - 3;
    std::string line = status;
    if (room >= kMinBarWidth) {
        int filled = room * percent_ / 100;
        line = "[" + std::string(filled, '#') + std::string(room - filled, '.') + "] " + status;
    }
    // The carriage return goes back to the line start, and the escape sequence erases what a
    // longer earlier text left behind.
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    std::fflush(out_);
    lineOpen_ = true;
}

void ProgressDisplay::endLine() {
    if (!lineOpen_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    lineOpen_ = false;
}

}  // namespace kavelo::cli
