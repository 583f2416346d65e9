/*
 * Shares the rows of a picture between the calling thread and one lasting worker through an atomic
 * row counter. begin() publishes the job under a new generation, both threads draw rows in work(),
 * and end() waits for busy_ to drop before merging the worker's maxima. Without a successful
 * start() the caller codes the rows alone.
 */
#include "video/motion_workers.h"

#include <algorithm>
#include <system_error>

namespace morvane {
namespace {

void raise(MotionMaxima& to, const MotionMaxima& from) {
    to.forwardX = std::max(to.forwardX, from.forwardX);
    to.forwardY = std::max(to.forwardY, from.forwardY);
    to.backwardX = std::max(to.backwardX, from.backwardX);
    to.backwardY = std::max(to.backwardY, from.backwardY);
}

}  // namespace

bool MotionWorkers::start() {
    if (thread_.joinable()) return true;
    quit_ = false;
    try {
        // The worker must not take a job of an earlier thread for a new one.
        thread_ = std::thread(&MotionWorkers::workerLoop, this, generation_);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void MotionWorkers::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MotionWorkers::work(MotionMaxima& maxima, int worker) {
    while (!cancelled_.load(std::memory_order_relaxed)) {
        // Each number is handed out once, so no row is coded twice. A thread leaves on the first
        // number past the end: after 5 uncancelled rows on two threads the counter stands at 7.
        const int32_t row = nextRow_.fetch_add(1);
        if (row >= rows_) return;
        if (!job_->runRow(row, maxima, worker)) cancelled_ = true;
    }
}

void MotionWorkers::workerLoop(uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Testing the generation catches a job posted before this thread began to wait, and
        // ignores spurious wake-ups.
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        lock.unlock();
        MotionMaxima local = {0, 0, 0, 0};
        work(local, 1);
        lock.lock();
        workerMaxima_ = local;
        busy_ = false;
        finished_.notify_one();
    }
}

void MotionWorkers::begin(const Job& job, int32_t rows, int threads) {
    // Set before the generation rises under the mutex, so the woken worker sees these unlocked
    // fields complete.
    job_ = &job;
    rows_ = rows;
    nextRow_ = 0;
    cancelled_ = false;
    shared_ = threads > 1 && thread_.joinable() && rows > 1;
    if (!shared_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = true;
        ++generation_;
    }
    wake_.notify_one();
}

bool MotionWorkers::end(MotionMaxima& maxima) {
    work(maxima, 0);
    if (shared_) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return !busy_; });
        raise(maxima, workerMaxima_);
    }
    job_ = nullptr;
    return !cancelled_;
}

bool MotionWorkers::run(const Job& job, int32_t rows, int threads, MotionMaxima& maxima) {
    begin(job, rows, threads);
    return end(maxima);
}

}  // namespace morvane
