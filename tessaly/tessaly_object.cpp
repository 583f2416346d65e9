#include "tessaly_object.h"

#include <algorithm>

#include "pipeline/file_checks.h"
#include "pipeline/gst_runtime.h"
#include "pipeline/preview_sink.h"
#include "pipeline/run_loop.h"
#include "pipeline/source_probe.h"
#include "pipeline/temp_output.h"
#include "pipeline/transcode_pipeline.h"
#include "quicktime_file.h"

namespace tessaly {

using namespace kavelo::pipeline;

namespace {

bool havePlugins() {
    return haveElements({"uridecodebin", "qtdemux", "tee", "queue", "videoconvert", "videorate",
                         "jpegenc", "audioconvert", "audioresample", "audiorate", "avimux",
                         "filesink", "fakesink"});
}

}  // namespace

TessalyObject::~TessalyObject() { StopConvert(); }

void TessalyObject::Release() { delete this; }

bool TessalyObject::Initialize() { return havePlugins(); }

void TessalyObject::SetFiles(const char* input, const char* output) {
    if (worker_.running()) return;
    input_ = input ? input : "";
    output_ = output ? output : "";
}

// The video is drawn into the window while converting (none when it is 0 or
// no window); notices come on the library's own thread.
void TessalyObject::SetNotify(unsigned long window, MovNotify notify) {
    if (worker_.running()) return;
    window_ = window;
    notify_ = notify;
}

bool TessalyObject::CheckFile(const char* input) {
    if (!input || !isQuickTimeFile(input)) return false;
    SourceFacts facts;
    return probeSource(input, facts) == ProbeResult::Ok && facts.hasVideo;
}

void TessalyObject::notify(int32_t code, int32_t value) const {
    if (!notify_) return;
    const MovNotice notice{code, value};
    notify_(0, &notice);
}

// Exactly one end notice per start; a stop asked for before it makes it 2,
// unless the AVI had already taken its name: then it tells of that file.
void TessalyObject::StartConvert() {
    if (worker_.running()) return;
    worker_.start([this] {
        const int32_t outcome = convert();
        worker_.underLock([&] {
            const bool stopped = worker_.stopRequested() && outcome != MOV_END_SUCCESS;
            notify(MOV_NOTICE_END, stopped ? MOV_END_STOPPED : outcome);
        });
    });
}

// Returns once the worker has ended; its end notice came before.
void TessalyObject::StopConvert() { worker_.stop(); }

int32_t TessalyObject::convert() {
    if (!havePlugins()) return MOV_END_INIT_FAILED;
    // A FIFO or device would block the reader.
    if (!inputProblem(input_).empty()) return MOV_END_OPEN_FAILED;
    SourceFacts facts;
    switch (probeSource(input_, facts, &worker_.stopFlag())) {
        case ProbeResult::Ok:
            break;
        case ProbeResult::Stopped:
            return MOV_END_STOPPED;
        case ProbeResult::MissingPlugin:
            return MOV_END_INIT_FAILED;
        case ProbeResult::CannotOpen:
            return MOV_END_OPEN_FAILED;
    }
    if (!facts.hasVideo || !isQuickTimeFile(input_)) return MOV_END_OPEN_FAILED;
    TempOutput output;
    if (output_.empty() || sameFile(input_, output_) || !output.create(output_))
        return MOV_END_FAILED;
    auto pipeline = TranscodePipeline::build({input_, output.path(), facts, VideoCodec::Mjpeg,
                                              AudioCodec::Pcm, findPreviewWindow(window_)});
    if (!pipeline) return MOV_END_FAILED;
    int32_t last = 0;
    const RunEnd end = runPipeline(*pipeline, worker_, [&](double fraction) {
        last = std::max(last, std::min(9999, int32_t(fraction * 10000.0)));
        worker_.report([&] { notify(MOV_NOTICE_PROGRESS, last); });
        return true;
    });
    pipeline.reset();
    if (end == RunEnd::Stopped) return MOV_END_STOPPED;
    if (end == RunEnd::Error) return MOV_END_FAILED;
    // Renamed only while no stop is asked for, together with the final progress.
    bool committed = false;
    worker_.report([&] {
        committed = output.commit();
        if (committed) notify(MOV_NOTICE_PROGRESS, 10000);
    });
    return committed ? MOV_END_SUCCESS : MOV_END_FAILED;
}

}  // namespace tessaly

Tessaly* NEW_TESSALY() { return new tessaly::TessalyObject; }
