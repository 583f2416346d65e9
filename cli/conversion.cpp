#include "conversion.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "errors.h"
#include "interrupt.h"
#include "job_monitor.h"
#include "morvane.h"
#include "output_files.h"
#include "progress_display.h"

namespace kavelo::cli {
namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(200);

// Why the conversion may not start, with its exit status; empty when it may.
OutputRefusal refusalBeforeStart(const CliOptions& options, const std::string& output) {
    if (std::string refusal = checkInput(options.input); !refusal.empty())
        return {refusal, kExitUsage};
    if (std::string refusal = checkNameLengths(options.input, output, options.presetType);
        !refusal.empty())
        return {refusal, kExitUsage};
    return checkOutput(options.input, output, options.overwrite);
}

// Starts the job on the engine's worker thread; false when the engine refused it.
bool startJob(MorvaneEngine& engine, const CliOptions& options, const std::string& output) {
    if (options.presetType == modes::kAllToDivx) MORVANE_SET_DIVX_QUALITY(options.divxQuality);
    // Without OUTPUT the MPEG job keeps its default name, the one checked before.
    const bool engineNames = options.output.empty() && !modes::isTranscode(options.presetType);
    const modes::ConversionStart start{options.input.c_str(),
                                       engineNames ? nullptr : output.c_str(),
                                       0,
                                       &JobMonitor::onProgress,
                                       0,
                                       options.tvStandard};
    return modes::startConversion(engine, options.presetType, start, [&options] {
        MORVANE_SET_KEEP_STREAMS(options.keepStreams);  // the preset resets it
        MORVANE_SET_AUDIO_TRACK(options.audioTrack);
    });
}

// What a refused input lacks. The transcoder's refusal says nothing, so the
// information reporter tells a file that does not decode from one without video.
std::string refusalReason(MorvaneEngine& engine, const CliOptions& options) {
    if (!modes::isTranscode(options.presetType)) {
        return "the engine refused it (it needs a media file whose video or sound decodes)";
    }
    if (!engine.OpenInfo(options.input.c_str())) return "it is not a media file that decodes";
    const bool hasVideo = engine.GetFrameWidth() > 0;
    engine.CloseInfo();
    return hasVideo ? "the engine refused it (it needs a media file that decodes, with video)"
                    : "it has no video";
}

}  // namespace

ProgressDisplay makeDisplay(const CliOptions& options) {
    if (options.quiet) return {stderr, DisplayMode::Quiet, 0};
    if (!::isatty(STDERR_FILENO)) return {stderr, DisplayMode::Lines, 0};
    winsize size{};
    int width =
        ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    return {stderr, DisplayMode::Bar, width};
}

// Shows the events (after the job's end only the messages); returns how many
// were engine messages.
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

// Shows the job's reports until it has ended.
JobEnd followJob(ProgressDisplay& display, bool quiet) {
    bool cancelNoted = false;
    int messages = 0;
    for (;;) {
        JobUpdate update = jobMonitor().waitForUpdate(kRefreshInterval);
        messages += show(display, update.events);
        // Noted before the end: a job may end in the same wait as the Ctrl-C.
        if (!cancelNoted && stopRequested()) {
            cancelNoted = true;
            if (!quiet) display.message("Cancelling...");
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

int exitStatus(const JobEnd& end, const CliOptions& options, const std::string& output) {
    switch (end.outcome) {
        case JobOutcome::Succeeded:
            if (!options.quiet)
                std::fprintf(
                    stderr,
                    stopRequested() ? "Wrote %s (it was complete before the stop)\n" : "Wrote %s\n",
                    output.c_str());
            return kExitSucceeded;
        case JobOutcome::Cancelled:
            printError("cancelled");
            return kExitCancelled;
        case JobOutcome::Failed:
            break;
    }
    const std::string failed = "the conversion to '" + output + "' failed";
    printError(end.messages > 0 ? failed : failed + " (the engine gave no reason)");
    return kExitFailed;
}

MorvaneEngine* startEngine(const CliOptions& options) {
    MorvaneEngine* engine = NEW_MORVANE();
    if (!engine) {
        printError("the engine could not be started");
        return nullptr;
    }
    MORVANE_SET_MESSAGE_SINK(&JobMonitor::onMessage);
    MORVANE_SET_STAGE_SINK(&JobMonitor::onStage, nullptr);
    MORVANE_SET_DIAGNOSTICS(options.verbose);
    // Without -y an OUTPUT that appears while the job runs is kept, too.
    MORVANE_SET_REPLACE_OUTPUT(options.overwrite);
    return engine;
}

// The engine removes what a job that did not succeed began; what is still
// there once its worker has ended (it never should be) goes too.
void removeFilesBegun() {
    for (const std::string& path : jobMonitor().filesBegun()) ::unlink(path.c_str());
}

int runConversion(const CliOptions& options) {
    const std::string output = options.output.empty()
                                   ? defaultOutputName(options.input, options.presetType)
                                   : options.output;
    const OutputRefusal refusal = refusalBeforeStart(options, output);
    if (!refusal.reason.empty()) {
        printError(refusal.reason);
        return refusal.exitStatus;
    }
    installStopSignals();
    MorvaneEngine* engine = startEngine(options);
    if (!engine) return kExitFailed;
    ProgressDisplay display = makeDisplay(options);
    jobMonitor().reset(modes::isTranscode(options.presetType));
    if (!startJob(*engine, options, output)) {
        // The engine's own reason, when it gave one, was shown above.
        const bool said = show(display, jobMonitor().takeEvents()) > 0;
        const std::string reason = said ? "" : ": " + refusalReason(*engine, options);
        engine->Release();
        printError("cannot convert '" + options.input + "'" + reason);
        return kExitUsage;
    }
    const JobEnd end = followToRelease(*engine, display, options.quiet);
    if (end.outcome != JobOutcome::Succeeded) removeFilesBegun();
    return exitStatus(end, options, output);
}

}  // namespace kavelo::cli
