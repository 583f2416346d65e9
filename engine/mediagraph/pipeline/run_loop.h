// Runs a built pipeline to its end on the conversion's worker thread: blocks
// on the bus about 100 ms at a time, and about twice a second hands the share
// done to progress (which answers false to stop).
#pragma once
#include <functional>

#include "pipeline/conversion_thread.h"
#include "pipeline/transcode_pipeline.h"

namespace kavelo::pipeline {

enum class RunEnd { Complete, Error, Stopped };

constexpr int kBusWaitMs = 100;
constexpr int kReportIntervalMs = 500;

RunEnd runPipeline(TranscodePipeline& pipeline, const ConversionThread& thread,
                   const std::function<bool(double fraction)>& progress);

}  // namespace kavelo::pipeline
