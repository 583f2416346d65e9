// Progress entry, cancellation and the message hook shared by every stage.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// Host callback: percent 0..99 progress, 100 success, -1 failure; false asks to cancel.
using ProgressCallback = bool (*)(int32_t percent, int32_t userValue);
// Receives every diagnostic and error text of the engine.
using MessageSink = void (*)(const char* text);

// Forwards percent (never 100) to the host; a false answer requests cancellation.
// Within a stage the values the host sees never fall: a pass of the stage maps
// its 0..99 into the stage's current span (setProgressSpan).
void reportProgress(const char* status, int32_t percent);

// The stages a job announces, and kStageFile for a file it has begun.
enum JobStage : int32_t {
    kStageFile = 0,
    kStageVideo = 1,
    kStageSound = 2,
    kStageMultiplex = 3,
    kStageTranscode = 4,
    kStageAuthoring = 5,
    kStageOutput = 6  // not a stage: an output the job has put in place
};
// Receives the announcements on the job's worker thread: a stage with its
// name before its first progress report, or kStageFile with the file's path.
using StageSink = void (*)(int32_t stage, const char* name, void* user);
void setStageSink(StageSink sink, void* user);
// Names the stage that starts; its progress starts again at 0 over the full span.
void announceStage(JobStage stage);
// Put before the names of the stages announced next on this job's worker
// thread, e.g. a disc job's "title 1/2 "; empty for none.
void setStageLabel(const std::string& label);
// While a disc job runs its titles: a path in a message that lies inside
// folder (the job's work folder) is shown as shown (the disc's output), so a
// failure names the user's file, never a temporary one. Empty folder: none.
void setMessagePathAlias(const std::string& folder, const std::string& shown);
// A file the job created; it is moved to its name or removed by the job.
void announceFile(const char* path);
// An output the job has put in place (a disc job names each image it wrote).
void announceOutput(const char* path);
// The part of the stage's 0..99 that the next pass reports into.
void setProgressSpan(int32_t low, int32_t high);
// Sets cancelRequested while the stages run; returns whether they run.
bool requestCancellation();
// Read by every stage loop at its head.
bool cancelRequested();

// Error texts: always handed to the message hook.
void postMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Diagnostics: formatted and handed on only when the working parameter verbose is 1.
void postDiagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The progress and texts of a stage run on another thread, kept and handed on
// later in their order, as if the stage ran then.
class StageRecording {
public:
    void addProgress(int32_t percent) { events_.push_back({true, percent, {}}); }
    void addText(const char* text) { events_.push_back({false, 0, text}); }
    // Hands every event on; false when the host asked to cancel on the way.
    bool replay() const;
    void clear() { events_.clear(); }
    // Makes cancelRequested() true for the recorded stage.
    std::atomic<bool> abandoned{false};

private:
    struct Event {
        bool progress;
        int32_t percent;
        std::string text;
    };
    std::vector<Event> events_;
};
// Progress and texts of the calling thread go to the recording (none: to the
// host). Returns the recording it replaces.
StageRecording* recordOnThisThread(StageRecording* recording);

// The system's reason for a failed file operation (errno; 0 counts as a full disk,
// the cause of a write that stores nothing).
std::string systemReason(int errorNumber);

void setProgressTarget(ProgressCallback callback, int32_t userValue);
void setMessageSink(MessageSink sink);
// Whether diagnostics reach the sink (on by default); errors and warnings always do.
void setDiagnostics(bool on);

}  // namespace morvane
