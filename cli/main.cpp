// kavelo-convert: converts an AVI file to MPEG through the engine's facade,
// showing the progress of each stage on standard error.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interrupt.h"
#include "job_monitor.h"
#include "morvane.h"
#include "options.h"
#include "output_files.h"
#include "progress_display.h"

namespace kavelo::cli {
namespace {

constexpr int kExitSucceeded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr auto kRefreshInterval = std::chrono::milliseconds(200);

void printError(const std::string& text) {
    std::fprintf(stderr, "kavelo-convert: %s\n", text.c_str());
}

int usageError(const std::string& text) {
    printError(text);
    std::fprintf(stderr, "Try 'kavelo-convert --help' for more information.\n");
    return kExitUsage;
}

ProgressDisplay makeDisplay(const CliOptions& options) {
    if (options.quiet) return {stderr, DisplayMode::Quiet, 0};
    if (!::isatty(STDERR_FILENO)) return {stderr, DisplayMode::Lines, 0};
    winsize size{};
    int width =
        ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    return {stderr, DisplayMode::Bar, width};
}

void show(ProgressDisplay& display, const std::vector<JobEvent>& events) {
    for (const JobEvent& e : events) {
        if (e.message.empty()) {
            display.progress(e.percent, e.at);
        } else {
            display.message(e.message);
        }
    }
}

// Shows the job's reports until its worker thread has ended.
JobOutcome followJob(ProgressDisplay& display, bool quiet) {
    bool cancelNoted = false;
    for (;;) {
        JobUpdate update = jobMonitor().waitForUpdate(kRefreshInterval);
        show(display, update.events);
        // Noted before the end: a job may end in the same wait as the Ctrl-C.
        if (!cancelNoted && interruptRequested()) {
            cancelNoted = true;
            if (!quiet) display.message("Cancelling... (press Ctrl-C again to stop at once)");
        }
        if (update.ended) break;
        display.refresh(Clock::now());
    }
    display.finish();
    return jobMonitor().outcome();
}

// Why the conversion may not start; empty when it may.
std::string refusalBeforeStart(const CliOptions& options, const std::string& output) {
    if (::access(options.input.c_str(), R_OK) != 0) {
        return "cannot read '" + options.input + "': " + std::strerror(errno);
    }
    std::string refusal = checkNameLengths(options.input, output);
    if (!refusal.empty()) return refusal;
    return checkFilesWritten(options.input, filesWritten(output, options.presetType),
                             options.overwrite);
}

int exitStatus(JobOutcome outcome, const CliOptions& options, const std::string& output) {
    switch (outcome) {
        case JobOutcome::Succeeded:
            if (!options.quiet) std::fprintf(stderr, "Wrote %s\n", output.c_str());
            return kExitSucceeded;
        case JobOutcome::Cancelled:
            printError("cancelled");
            return kExitCancelled;
        case JobOutcome::Failed:
            break;
    }
    printError(options.verbose ? "the conversion failed"
                               : "the conversion failed (--verbose shows the engine's messages)");
    return kExitFailed;
}

int convert(const CliOptions& options) {
    std::string output = options.output.empty() ? defaultOutputName(options.input) : options.output;
    std::string refusal = refusalBeforeStart(options, output);
    if (!refusal.empty()) {
        printError(refusal);
        return kExitUsage;
    }
    installInterruptHandler();
    MorvaneEngine* engine = NEW_MORVANE();
    if (!engine) {
        printError("the engine could not be started");
        return kExitFailed;
    }
    if (options.verbose) MORVANE_SET_MESSAGE_SINK(&JobMonitor::onMessage);
    engine->SelectMpegPreset(options.presetType, options.tvStandard);
    MORVANE_SET_KEEP_STREAMS(options.keepStreams);  // after the preset, which resets it
    ProgressDisplay display = makeDisplay(options);
    jobMonitor().reset();
    // A null output keeps the engine's default name, the one checked above.
    const char* outputArg = options.output.empty() ? nullptr : options.output.c_str();
    if (!engine->ConvertToMpeg(options.input.c_str(), outputArg, 0, &JobMonitor::onProgress, 0)) {
        show(display, jobMonitor().takeEvents());
        engine->Release();
        printError("cannot convert '" + options.input +
                   "': the engine refused it (it needs a readable AVI file with decodable video)");
        return kExitUsage;
    }
    JobOutcome outcome = followJob(display, options.quiet);
    // Waits for the worker thread, which has ended or is ending.
    engine->Release();
    return exitStatus(outcome, options, output);
}

}  // namespace
}  // namespace kavelo::cli

int main(int argc, char** argv) {
    using namespace kavelo::cli;
    ParseResult parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return usageError(parsed.error);
    if (parsed.options.help) {
        std::fputs(usageText().c_str(), stdout);
        return kExitSucceeded;
    }
    if (parsed.options.version) {
        std::printf("kavelo-convert %s\n", KAVELO_VERSION);
        return kExitSucceeded;
    }
    return convert(parsed.options);
}
