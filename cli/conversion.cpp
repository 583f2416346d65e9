#include "conversion.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "errors.h"
#include "interrupt.h"
#include "job_monitor.h"
#include "morvane.h"
#include "output_files.h"
#include "progress_display.h"
#include "stage_probe.h"

namespace kavelo::cli {
namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(200);

}  // namespace

ProgressDisplay makeDisplay(const CliOptions& options) {
    if (options.quiet) return {stderr, DisplayMode::Quiet, 0};
    if (!::isatty(STDERR_FILENO)) return {stderr, DisplayMode::Lines, 0};
    winsize size{};
    int width =
        ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    return {stderr, DisplayMode::Bar, width};
}

namespace {

// How the job's stages are named: the transcoder has one.
StageNamer stageNamer(const CliOptions& options, const std::vector<std::string>& files) {
    if (isAviPreset(options.presetType)) {
        return [](const std::string&) { return std::string("transcode"); };
    }
    return [probe = StageProbe(files[1], files[2])](const std::string& previous) {
        return probe.stageStarting(previous);
    };
}

}  // namespace

int show(ProgressDisplay& display, const std::vector<JobEvent>& events, bool jobEnded) {
    int messages = 0;
    for (const JobEvent& e : events) {
        if (e.message.empty()) {
            if (!jobEnded) display.progress(e.percent, e.stage, e.at);
        } else {
            display.message(e.message);
            ++messages;
        }
    }
    return messages;
}

JobEnd followJob(ProgressDisplay& display, bool quiet) {
    bool cancelNoted = false;
    int messages = 0;
    for (;;) {
        JobUpdate update = jobMonitor().waitForUpdate(kRefreshInterval);
        messages += show(display, update.events);
        // Noted before the end: a job may end in the same wait as the Ctrl-C.
        if (!cancelNoted && interruptRequested()) {
            cancelNoted = true;
            if (!quiet) display.message("Cancelling... (press Ctrl-C again to stop at once)");
        }
        if (update.ended) break;
        display.refresh(Clock::now());
    }
    display.finish();
    return {jobMonitor().outcome(), messages};
}

JobEnd followToRelease(MorvaneEngine& engine, ProgressDisplay& display, bool quiet) {
    JobEnd end = followJob(display, quiet);
    // Waits for the worker thread, which has ended or is ending; what it said
    // after its last report is shown too.
    engine.Release();
    end.messages += show(display, jobMonitor().takeEvents(), true);
    return end;
}

namespace {

// Why the conversion may not start; empty when it may.
std::string refusalBeforeStart(const CliOptions& options, const std::string& output) {
    if (::access(options.input.c_str(), R_OK) != 0) {
        return "cannot read '" + options.input + "': " + std::strerror(errno);
    }
    std::string refusal = checkNameLengths(options.input, output, options.presetType);
    if (!refusal.empty()) return refusal;
    return checkFilesWritten(options.input, filesWritten(output, options.presetType),
                             options.overwrite);
}

// Starts the job on the engine's worker thread; false when the engine refused it.
bool startJob(MorvaneEngine& engine, const CliOptions& options, const std::string& output) {
    const char* input = options.input.c_str();
    if (options.presetType == kPresetDivx) {
        MORVANE_SET_DIVX_QUALITY(options.divxQuality);
        return engine.ConvertToDivx(input, output.c_str(), 0, &JobMonitor::onProgress, 0);
    }
    if (options.presetType == kPresetAvi) {
        return engine.ConvertToAvi(input, output.c_str(), 0, &JobMonitor::onProgress, 0);
    }
    engine.SelectMpegPreset(options.presetType, options.tvStandard);
    MORVANE_SET_KEEP_STREAMS(options.keepStreams);  // after the preset, which resets it
    MORVANE_SET_AUDIO_TRACK(options.audioTrack);
    // A null output keeps the engine's default name, the one checked before.
    const char* outputArg = options.output.empty() ? nullptr : options.output.c_str();
    return engine.ConvertToMpeg(input, outputArg, 0, &JobMonitor::onProgress, 0);
}

// What a refused input lacks. The transcoder's refusal says nothing, so the
// information reporter tells a file that does not decode from one without video.
std::string refusalReason(MorvaneEngine& engine, const CliOptions& options) {
    if (!isAviPreset(options.presetType)) {
        return "the engine refused it (it needs a media file whose video or sound decodes)";
    }
    if (!engine.OpenInfo(options.input.c_str())) return "it is not a media file that decodes";
    const bool hasVideo = engine.GetFrameWidth() > 0;
    engine.CloseInfo();
    return hasVideo ? "the engine refused it (it needs a media file that decodes, with video)"
                    : "it has no video";
}

}  // namespace

int exitStatus(const JobEnd& end, const CliOptions& options, const std::string& output) {
    switch (end.outcome) {
        case JobOutcome::Succeeded:
            if (!options.quiet) std::fprintf(stderr, "Wrote %s\n", output.c_str());
            return kExitSucceeded;
        case JobOutcome::Cancelled:
            printError("cancelled");
            return kExitCancelled;
        case JobOutcome::Failed:
            break;
    }
    printError(end.messages > 0 ? "the conversion failed"
                                : "the conversion failed (the engine gave no reason)");
    return kExitFailed;
}

MorvaneEngine* startEngine(const CliOptions& options) {
    MorvaneEngine* engine = NEW_MORVANE();
    if (!engine) {
        printError("the engine could not be started");
        return nullptr;
    }
    MORVANE_SET_MESSAGE_SINK(&JobMonitor::onMessage);
    MORVANE_SET_DIAGNOSTICS(options.verbose);
    return engine;
}

int runConversion(const CliOptions& options) {
    const std::string output = options.output.empty()
                                   ? defaultOutputName(options.input, options.presetType)
                                   : options.output;
    std::string refusal = refusalBeforeStart(options, output);
    if (!refusal.empty()) {
        printError(refusal);
        return kExitUsage;
    }
    const std::vector<std::string> files = filesWritten(output, options.presetType);
    const PartialFiles partial(files, options.keepStreams);
    removeOnSecondInterrupt(partial.paths());
    installInterruptHandler();
    MorvaneEngine* engine = startEngine(options);
    if (!engine) return kExitFailed;
    ProgressDisplay display = makeDisplay(options);
    jobMonitor().reset(isAviPreset(options.presetType), stageNamer(options, files));
    if (!startJob(*engine, options, output)) {
        show(display, jobMonitor().takeEvents());
        const std::string reason = refusalReason(*engine, options);
        engine->Release();
        partial.remove();
        printError("cannot convert '" + options.input + "': " + reason);
        return kExitUsage;
    }
    const JobEnd end = followToRelease(*engine, display, options.quiet);
    if (end.outcome == JobOutcome::Succeeded) {
        disarmRemoval();
    } else {
        partial.remove();
    }
    return exitStatus(end, options, output);
}

}  // namespace kavelo::cli
