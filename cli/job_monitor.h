// Hands what the engine reports on its worker thread to the main thread.
// The engine's callbacks are plain functions with a 32-bit user value, so the
// monitor is one process-wide object.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kavelo::cli {

struct JobEvent {
    int percent = 0;
    std::string message;  // non-empty: an engine message instead of a percent
    std::string stage;    // of a percent: the stage it belongs to
    std::chrono::steady_clock::time_point at;
};

struct JobUpdate {
    std::vector<JobEvent> events;  // in the order they came
    bool ended = false;            // the job ended after these events
};

enum class JobOutcome { Succeeded, Failed, Cancelled };

class JobMonitor {
public:
    // The engine's ProgressCallback: queues the value and answers false once a
    // cancellation is wanted.
    static bool onProgress(int32_t percent, int32_t userValue);
    // The engine's message sink.
    static void onMessage(const char* text);
    // The engine's stage sink: the stage whose values follow, a file the job
    // began, or an output it put in place.
    static void onStage(int32_t stage, const char* name, void* user);

    // Forgets everything of a previous job; called before a job starts.
    // failureEnds: a -1 is the job's last call (the transcoder's protocol),
    // not only a report inside a stage.
    void reset(bool failureEnds);
    // Waits up to timeout for events or the end of the job.
    JobUpdate waitForUpdate(std::chrono::steady_clock::duration timeout);
    JobOutcome outcome();
    // Events queued so far without waiting (messages of a refused start).
    std::vector<JobEvent> takeEvents();
    // The files the job announced it began, in their order.
    std::vector<std::string> filesBegun();
    // The outputs the job announced it put in place (a disc's images), in order.
    std::vector<std::string> outputsPlaced();

private:
    friend class WorkerExitWatch;
    void markEnded();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<JobEvent> queue_;
    int lastPercent_ = 0;
    bool cancelAnswered_ = false;
    bool failureEnds_ = false;
    bool ended_ = false;
    std::string stage_;
    std::vector<std::string> filesBegun_;
    std::vector<std::string> outputsPlaced_;
};

JobMonitor& jobMonitor();

}  // namespace kavelo::cli
