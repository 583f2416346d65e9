/*
 * Hands each progress report to the recorder named by its user value, through a registry shared by
 * the whole process under one lock. A recorder enters the registry when built and leaves it when
 * destroyed. Its reports are kept under its own lock, where waitForEnd() sleeps until the last one
 * is 100 or -1; the getters return copies.
 */
#include "progress_recorder.h"

#include <time.h>

#include <map>

namespace kavelo::test {
namespace {

std::mutex g_registryLock;
std::map<int32_t, ProgressRecorder*> g_registry;
int32_t g_nextId = 1;

}  // namespace

ProgressRecorder::ProgressRecorder() {
    std::lock_guard<std::mutex> hold(g_registryLock);
    id_ = g_nextId++;
    g_registry[id_] = this;
}

ProgressRecorder::~ProgressRecorder() {
    std::lock_guard<std::mutex> hold(g_registryLock);
    g_registry.erase(id_);
}

bool ProgressRecorder::callback(int32_t percent, int32_t userValue) {
    ProgressRecorder* self = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        auto found = g_registry.find(userValue);
        // The id of a destroyed recorder lands here: the report is dropped and answered true, not
        // as a refusal.
        if (found == g_registry.end()) return true;
        self = found->second;
    }
    std::lock_guard<std::mutex> hold(self->lock_);
    self->percents_.push_back(percent);
    self->times_.push_back(Clock::now());
    if (self->marked_) self->afterMark_++;
    if (percent == 100 || percent == -1) {
        // This clock counts the calling thread alone, so it has to be read inside the callback.
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        self->workerCpu_ = double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
        self->ended_.notify_all();
        return true;
    }
    if (self->refuse_) return false;
    return true;
}

bool ProgressRecorder::waitForEnd(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    // An end already recorded satisfies this at once, so a limit of 0 just polls.
    return ended_.wait_for(hold, limit, [this] {
        return !percents_.empty() && (percents_.back() == 100 || percents_.back() == -1);
    });
}

std::vector<int32_t> ProgressRecorder::percents() const {
    std::lock_guard<std::mutex> hold(lock_);
    return percents_;
}

std::vector<ProgressRecorder::Clock::time_point> ProgressRecorder::times() const {
    std::lock_guard<std::mutex> hold(lock_);
    return times_;
}

double ProgressRecorder::workerCpuSeconds() const {
    std::lock_guard<std::mutex> hold(lock_);
    return workerCpu_;
}

int ProgressRecorder::callsAfterMark() const {
    std::lock_guard<std::mutex> hold(lock_);
    return afterMark_;
}

void ProgressRecorder::markStopped() {
    std::lock_guard<std::mutex> hold(lock_);
    marked_ = true;
}

}  // namespace kavelo::test
