// Runs a built pipeline to its end on the conversion's worker thread: blocks
// on the bus about 100 ms at a time, and about twice a second hands the share
// done to progress (which answers false to stop). A pipeline that neither
// moves on nor posts a message for kStallLimitMs is stuck (some doctored
// headers deadlock the demuxer): the run ends with Error.
#pragma once
#include <functional>
#include <string>

#include "pipeline/conversion_thread.h"
#include "pipeline/transcode_pipeline.h"

namespace kavelo::pipeline {

enum class RunEnd { Complete, Error, Stopped };

constexpr int kBusWaitMs = 100;
constexpr int kReportIntervalMs = 500;
constexpr int kStallLimitMs = 10000;

// reason (may be null) receives why an Error end came.
RunEnd runPipeline(TranscodePipeline& pipeline, const ConversionThread& thread,
                   const std::function<bool(double fraction)>& progress,
                   std::string* reason = nullptr);

}  // namespace kavelo::pipeline
