#include "job_monitor.h"

#include "interrupt.h"
#include "morvane.h"

namespace kavelo::cli {

// Armed on the engine's worker thread at its first callback; destroyed when
// that thread exits. After a cancellation the job makes no final call, and a
// -1 may also come in the middle of a stage, so the end of the worker thread
// is what marks the end of the job.
class WorkerExitWatch {
public:
    ~WorkerExitWatch() { jobMonitor().markEnded(); }
};

bool JobMonitor::onProgress(int32_t percent, int32_t /*userValue*/) {
    thread_local WorkerExitWatch watch;
    JobMonitor& m = jobMonitor();
    bool cancel = stopRequested();
    {
        std::lock_guard lock(m.mutex_);
        // Nothing counts after the job's last call.
        if (m.ended_) return !cancel;
        m.queue_.push_back({percent, {}, m.stage_, std::chrono::steady_clock::now()});
        m.lastPercent_ = percent;
        m.cancelAnswered_ = m.cancelAnswered_ || cancel;
        // Exactly one 100 comes, as the worker's last call.
        m.ended_ = m.ended_ || percent == 100 || (percent == -1 && m.failureEnds_);
    }
    m.changed_.notify_all();
    return !cancel;
}

void JobMonitor::onMessage(const char* text) {
    if (!text || !*text) return;
    JobMonitor& m = jobMonitor();
    {
        std::lock_guard lock(m.mutex_);
        m.queue_.push_back({0, text, {}, std::chrono::steady_clock::now()});
    }
    m.changed_.notify_all();
}

void JobMonitor::onStage(int32_t stage, const char* name, void* /*user*/) {
    if (!name) return;
    JobMonitor& m = jobMonitor();
    std::lock_guard lock(m.mutex_);
    if (stage == MORVANE_STAGE_FILE)
        m.filesBegun_.push_back(name);
    else if (stage == MORVANE_STAGE_OUTPUT)
        m.outputsPlaced_.push_back(name);
    else
        m.stage_ = name;
}

std::vector<std::string> JobMonitor::filesBegun() {
    std::lock_guard lock(mutex_);
    return filesBegun_;
}

std::vector<std::string> JobMonitor::outputsPlaced() {
    std::lock_guard lock(mutex_);
    return outputsPlaced_;
}

void JobMonitor::markEnded() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void JobMonitor::reset(bool failureEnds) {
    std::lock_guard lock(mutex_);
    stage_.clear();
    filesBegun_.clear();
    outputsPlaced_.clear();
    queue_.clear();
    lastPercent_ = 0;
    cancelAnswered_ = false;
    failureEnds_ = failureEnds;
    ended_ = false;
}

JobUpdate JobMonitor::waitForUpdate(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return ended_ || !queue_.empty(); });
    JobUpdate update;
    update.events.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.end()));
    queue_.clear();
    update.ended = ended_;
    return update;
}

std::vector<JobEvent> JobMonitor::takeEvents() { return waitForUpdate({}).events; }

JobOutcome JobMonitor::outcome() {
    std::lock_guard lock(mutex_);
    if (lastPercent_ == 100) return JobOutcome::Succeeded;
    return cancelAnswered_ ? JobOutcome::Cancelled : JobOutcome::Failed;
}

JobMonitor& jobMonitor() {
    // Never destroyed: a worker thread may still exit while the process ends.
    static JobMonitor* monitor = new JobMonitor;
    return *monitor;
}

}  // namespace kavelo::cli
