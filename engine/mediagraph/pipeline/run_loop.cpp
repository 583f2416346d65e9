/*
 * Starts a pipeline and polls its bus until it completes, fails, stalls or is told to stop. Two
 * timers run side by side: one restarts on a message or a change of the progress mark and detects
 * a stall, the other paces the reports. The loop does not stop the pipeline on return, so that is
 * left to the caller.
 */
#include "pipeline/run_loop.h"

#include <chrono>

namespace kavelo::pipeline {
namespace {

using Clock = std::chrono::steady_clock;

RunEnd failed(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return RunEnd::Error;
}

}  // namespace

RunEnd runPipeline(TranscodePipeline& pipeline, const ConversionThread& thread,
                   const std::function<bool(double fraction)>& progress, std::string* reason) {
    if (!pipeline.start()) return failed(reason, "the pipeline does not start");
    Clock::time_point lastReport = Clock::now();
    Clock::time_point lastActivity = lastReport;
    int64_t lastMark = pipeline.progressMark();
    for (;;) {
        // Looked at once per bus wait, so a request is noticed after about 100 ms at most, unless
        // progress itself takes longer.
        if (thread.stopRequested()) return RunEnd::Stopped;
        const TranscodePipeline::Event event = pipeline.waitEvent(kBusWaitMs);
        if (event == TranscodePipeline::Event::Complete) return RunEnd::Complete;
        if (event == TranscodePipeline::Event::Error) return failed(reason, pipeline.failure());
        const Clock::time_point now = Clock::now();
        // Data can flow for long without a bus message, so a moved mark counts as life too.
        if (event == TranscodePipeline::Event::Activity || pipeline.progressMark() != lastMark) {
            lastMark = pipeline.progressMark();
            lastActivity = now;
        } else if (now - lastActivity >= std::chrono::milliseconds(kStallLimitMs)) {
            return failed(reason, "its pipeline made no progress for " +
                                      std::to_string(kStallLimitMs / 1000) + " s");
        }
        // Stands after the stall check, which thus runs on each pass and not just twice a second.
        if (now - lastReport < std::chrono::milliseconds(kReportIntervalMs)) continue;
        lastReport = now;
        if (!progress(pipeline.fractionDone())) return RunEnd::Stopped;
    }
}

}  // namespace kavelo::pipeline
