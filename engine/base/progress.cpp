/*
 * Carries progress, messages and stage announcements from the encoder to callbacks installed by
 * the host, and cancellation back. reportProgress maps a stage's percentage into the current span
 * and treats a zero result from the callback as a request to cancel, which work then notices
 * through cancelRequested. A thread with a StageRecording has its messages and progress stored
 * instead, and replay later delivers them in their recorded order. Stage announcements bypass the
 * recording.
 */
#include "base/progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/run_context.h"

namespace morvane {
namespace {

struct ProgressTarget {
    std::atomic<ProgressCallback> callback{nullptr};
    std::atomic<int32_t> userValue{0};
    std::atomic<MessageSink> sink{nullptr};
    std::atomic<bool> diagnostics{true};
    std::atomic<StageSink> stageSink{nullptr};
    std::atomic<void*> stageUser{nullptr};
    // Of the running stage, touched on the worker thread only.
    int32_t spanLow = 0, spanHigh = 100;
    // The highest percentage shown so far, which keeps the display from running backwards.
    int32_t floor = 0;
    std::string stageLabel;
    std::string aliasFolder, aliasShown;  // set and cleared while no stage runs
};

ProgressTarget& target() {
    static ProgressTarget t;
    return t;
}

// Per thread, so that recording on one thread leaves the output of the others alone.
thread_local StageRecording* t_recording = nullptr;

// text with a path inside the alias folder (up to the next ':', space or end)
// shown as the alias.
std::string withAlias(const char* text) {
    std::string result = text;
    const ProgressTarget& t = target();
    if (t.aliasFolder.empty()) return result;
    // The slash keeps a folder /tmp/x from matching /tmp/xy. With the alias "disc", "Cannot open
    // /tmp/x/a.vob: reason" becomes "Cannot open disc: reason". The first match alone is replaced.
    const size_t at = result.find(t.aliasFolder + "/");
    if (at == std::string::npos) return result;
    const size_t end = result.find_first_of(": ", at + t.aliasFolder.size());
    return result.replace(at, (end == std::string::npos ? result.size() : end) - at, t.aliasShown);
}

void deliver(const char* format, va_list args) {
    MessageSink sink = target().sink.load();
    if (!sink) return;  // the engine discards messages unless a sink is installed
    char buffer[1024];
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    // The alias is applied before recording, since replay passes the stored text straight to the
    // sink.
    const std::string text = withAlias(buffer);
    if (t_recording) return t_recording->addText(text.c_str());
    sink(text.c_str());
}

}  // namespace

void setProgressTarget(ProgressCallback callback, int32_t userValue) {
    target().callback = callback;
    target().userValue = userValue;
    target().spanLow = target().floor = 0;
    target().spanHigh = 100;
}

void setMessageSink(MessageSink sink) { target().sink = sink; }

void setDiagnostics(bool on) { target().diagnostics = on; }

void setStageSink(StageSink sink, void* user) {
    // Stored before the sink: readers load the sink first, so one that sees the new sink also
    // finds its user value.
    target().stageUser = user;
    target().stageSink = sink;
}

void announceStage(JobStage stage) {
    // Indexed by the stage's value, so the names must keep the order of the enum.
    static const char* const kNames[] = {"file",      "video",     "sound",
                                         "multiplex", "transcode", "authoring"};
    ProgressTarget& t = target();
    t.spanLow = 0;
    t.spanHigh = 100;
    t.floor = 0;
    if (StageSink sink = t.stageSink.load())
        sink(stage, (t.stageLabel + kNames[stage]).c_str(), t.stageUser.load());
}

void setStageLabel(const std::string& label) { target().stageLabel = label; }

void setMessagePathAlias(const std::string& folder, const std::string& shown) {
    target().aliasFolder = folder;
    target().aliasShown = shown;
}

void announceFile(const char* path) {
    if (StageSink sink = target().stageSink.load())
        sink(kStageFile, path, target().stageUser.load());
}

void announceOutput(const char* path) {
    if (StageSink sink = target().stageSink.load())
        sink(kStageOutput, path, target().stageUser.load());
}

// The floor is left as it is, so a new span in the same stage cannot pull the display back.
void setProgressSpan(int32_t low, int32_t high) {
    target().spanLow = low;
    target().spanHigh = high;
}

void reportProgress(const char*, int32_t percent) {
    // The raw percentage is recorded; span and floor are applied when it is replayed.
    if (t_recording) return t_recording->addProgress(percent);
    ProgressTarget& t = target();
    ProgressCallback callback = t.callback.load();
    // 100 is not passed on, and mapped values stop at 99.
    if (!callback || percent == 100) return;
    if (percent >= 0) {
        // In a span of 50 to 100, 30 percent becomes 50 + 30 * 50 / 100 = 65. Negative values skip
        // the mapping and reach the callback unchanged.
        const int32_t mapped = t.spanLow + percent * (t.spanHigh - t.spanLow) / 100;
        t.floor = std::max(t.floor, std::min(mapped, 99));
        percent = t.floor;
    }
    if (!callback(percent, t.userValue.load())) requestCancellation();
}

// The flag is set only during a run; the result tells the caller whether there was one to cancel.
bool requestCancellation() {
    EncodingRun& run = encodingRun();
    const bool running = run.running.load();
    if (running) run.cancelRequested = true;
    return running;
}

bool cancelRequested() {
    // The abandoned flag stops work on a recording thread without cancelling the whole run.
    return encodingRun().cancelRequested.load() || (t_recording && t_recording->abandoned.load());
}

// Returns the previous recording so that the caller can put it back; null ends recording.
StageRecording* recordOnThisThread(StageRecording* recording) {
    StageRecording* previous = t_recording;
    t_recording = recording;
    return previous;
}

// Call it on a thread that is not recording, or the progress would go into that recording instead
// of to the callback. Cancellation is checked after each progress event, and false means that the
// remaining events were not delivered.
bool StageRecording::replay() const {
    for (const Event& e : events_) {
        if (e.progress) {
            reportProgress(nullptr, e.percent);
            if (cancelRequested()) return false;
        } else if (MessageSink sink = target().sink.load()) {
            sink(e.text.c_str());
        }
    }
    return true;
}

void postMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    deliver(format, args);
    va_end(args);
}

void postDiagnostic(const char* format, ...) {
    // An installed sink asks for the texts, so diagnostics are formatted for it
    // even when the preset leaves verbose off, unless the host turned them off.
    if (!target().sink.load() || !target().diagnostics.load()) return;
    va_list args;
    va_start(args, format);
    deliver(format, args);
    va_end(args);
}

// Error number 0 comes from a write that stored nothing and is described as a full disk.
std::string systemReason(int errorNumber) {
    char text[128];
    // The GNU form returns the text, in text or a static string.
    return strerror_r(errorNumber != 0 ? errorNumber : ENOSPC, text, sizeof text);
}

}  // namespace morvane
