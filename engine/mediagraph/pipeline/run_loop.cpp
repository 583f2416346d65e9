#include "pipeline/run_loop.h"

#include <chrono>

namespace kavelo::pipeline {

RunEnd runPipeline(TranscodePipeline& pipeline, const ConversionThread& thread,
                   const std::function<bool(double fraction)>& progress) {
    using Clock = std::chrono::steady_clock;
    if (!pipeline.start()) return RunEnd::Error;
    Clock::time_point lastReport = Clock::now();
    for (;;) {
        if (thread.stopRequested()) return RunEnd::Stopped;
        switch (pipeline.waitEvent(kBusWaitMs)) {
            case TranscodePipeline::Event::Complete:
                return RunEnd::Complete;
            case TranscodePipeline::Event::Error:
                return RunEnd::Error;
            case TranscodePipeline::Event::None:
                break;
        }
        const Clock::time_point now = Clock::now();
        if (now - lastReport < std::chrono::milliseconds(kReportIntervalMs)) continue;
        lastReport = now;
        if (!progress(pipeline.fractionDone())) return RunEnd::Stopped;
    }
}

}  // namespace kavelo::pipeline
