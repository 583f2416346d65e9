#include "mediagraph/media_convert.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "AVILib/rate_check.h"
#include "base/progress.h"
#include "pipeline/compressor_table.h"
#include "pipeline/gst_runtime.h"
#include "pipeline/mpeg4_encoder.h"
#include "pipeline/run_loop.h"

namespace morvane {

using namespace kavelo::pipeline;

MediaConvertObject::~MediaConvertObject() {
    StopTranscode();
    tearDown();
}

bool MediaConvertObject::SelfTest() {
    return ensureGstreamer() && registerMpeg4Encoder() &&
           haveElements({"uridecodebin", "tee", "queue", "videoconvert", "videorate",
                         "audioconvert", "audioresample", "audiorate", kMpeg4EncoderFactory,
                         "jpegenc", "lamemp3enc", "avimux", "filesink", "fakesink"});
}

bool MediaConvertObject::SetSourceFile(const char* path) {
    startMark_ = 0;
    stopMark_ = -1;
    StopTranscode();
    tearDown();
    sourceReady_ = false;
    if (!path) return false;
    source_ = path;
    if (const std::string problem = inputProblem(source_); !problem.empty()) {
        postMessage("Cannot read %s: %s.", path, problem.c_str());
        return false;
    }
    // A doctored AVI header would leave the pipeline waiting for ever.
    if (const std::string problem = aviVideoRateProblem(path); !problem.empty()) {
        postMessage("Cannot convert %s: %s.", path, problem.c_str());
        return false;
    }
    sourceReady_ = probeSource(source_, facts_) == ProbeResult::Ok;
    return sourceReady_;
}

void MediaConvertObject::SetTargetFile(const char* path) { target_ = path ? path : ""; }

bool MediaConvertObject::StartTranscode(unsigned long previewWindow,
                                        MorvaneProgressCallback callback, int32_t userValue,
                                        const char* fourCC, int32_t audioFormatTag, int32_t,
                                        int32_t, int32_t, int32_t, int32_t) {
    if (worker_.running() || !sourceReady_ || !facts_.hasVideo) return false;
    const auto video = FindVideoCompressor(fourCC);
    const auto audio = FindAudioCompressor(audioFormatTag);
    if (!video || !audio) return false;
    // The source is still being read: writing onto it would destroy it.
    if (target_.empty() || sameFile(source_, target_)) return false;
    if (const std::string problem = outputProblem(target_); !problem.empty()) {
        postMessage("Cannot write %s: %s.", target_.c_str(), problem.c_str());
        return false;
    }
    if (!output_.create(target_)) {
        postMessage("Cannot write %s: %s.", target_.c_str(), systemReason(output_.error()).c_str());
        return false;
    }
    TranscodeSettings settings{source_, output_.path(), facts_,
                               *video,  *audio,         findPreviewWindow(previewWindow)};
    pipeline_ = TranscodePipeline::build(settings);
    if (!pipeline_) {
        output_.discard();
        return false;
    }
    callback_ = callback;
    userValue_ = userValue;
    lastPercent_ = 0;
    lastReport_ = std::chrono::steady_clock::now();
    worker_.start([this] { transcodeWorker(); });
    return true;
}

// Progress 0..99, never decreasing; a false answer of the host stops the run.
bool MediaConvertObject::reportProgress(double fraction) {
    lastPercent_ = std::max(lastPercent_, std::min(99, int32_t(fraction * 100.0)));
    bool carryOn = true;
    worker_.report([&] {
        if (callback_) carryOn = callback_(lastPercent_, userValue_);
    });
    lastReport_ = std::chrono::steady_clock::now();
    return carryOn;
}

// A source that gives no duration cannot show progress and ends with -1, as
// does an error of the pipeline. The output takes the target's name together
// with the report of success, so a stop that comes first leaves no file.
void MediaConvertObject::transcodeWorker() {
    RunEnd end = RunEnd::Error;
    std::string reason = "the source does not say how long it lasts";
    worker_.report([&] {
        announceFile(output_.path().c_str());
        announceStage(kStageTranscode);
    });
    if (pipeline_->durationNs() > 0)
        end = runPipeline(
            *pipeline_, worker_, [this](double f) { return reportProgress(f); }, &reason);
    pipeline_.reset();
    worker_.report([&] {
        if (end == RunEnd::Error) postMessage("The conversion failed: %s.", reason.c_str());
        if (end == RunEnd::Complete) end = commitOutput();
        // Nothing of a failed run is left by the time the failure is reported.
        output_.discard();
        if (end != RunEnd::Stopped && callback_)
            callback_(end == RunEnd::Complete ? 100 : -1, userValue_);
    });
    output_.discard();  // also when a stop kept the report above from running
}

// The host's last chance to stop comes before the output takes its name, as a
// report of its own: no sooner than the reports' interval after the last.
RunEnd MediaConvertObject::commitOutput() {
    std::this_thread::sleep_until(lastReport_ + std::chrono::milliseconds(kReportIntervalMs));
    if (callback_ && !callback_(lastPercent_, userValue_)) return RunEnd::Stopped;
    if (output_.commit(outputPolicy().replace)) return RunEnd::Complete;
    const int error = output_.error();
    postMessage("Unable to write %s: %s.", output_.target().c_str(),
                error == EEXIST ? "it appeared during the conversion and is kept"
                                : systemReason(error).c_str());
    return RunEnd::Error;
}

// After it returns no callback is made and the worker has ended; stopping
// twice or when idle does nothing.
void MediaConvertObject::StopTranscode() {
    worker_.stop();
    if (worker_.running()) return;  // called from the worker's own callback
    callback_ = nullptr;
    tearDown();
}

void MediaConvertObject::tearDown() {
    if (worker_.running()) return;
    pipeline_.reset();
    output_.discard();
}

}  // namespace morvane
