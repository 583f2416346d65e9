/*
 * Runs one body at a time on a worker and ends it cooperatively: stop() sets a flag, which the
 * body has to poll or notice when report() returns false.
 */
#include "pipeline/conversion_thread.h"

namespace kavelo::pipeline {
namespace {

// The conversion whose worker the calling thread is, if any.
thread_local const ConversionThread* t_worker = nullptr;

}  // namespace

void ConversionThread::start(std::function<void()> body) {
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (thread_.joinable()) thread_.join();
    stopRequested_.store(false);
    running_.store(true);
    thread_ = std::thread([this, body = std::move(body)] {
        t_worker = this;
        body();
        running_.store(false);
    });
}

void ConversionThread::stop() {
    {
        std::lock_guard<std::mutex> hold(reportLock_);
        if (running_.load()) stopRequested_.store(true);
    }
    // A thread cannot join itself, so a stop from inside the body leaves the join to a later call.
    if (t_worker == this || !thread_.joinable()) return;
    thread_.join();
}

bool ConversionThread::report(const std::function<void()>& report) {
    std::lock_guard<std::mutex> hold(reportLock_);
    if (stopRequested_.load()) return false;
    report();
    return true;
}

void ConversionThread::underLock(const std::function<void()>& action) {
    std::lock_guard<std::mutex> hold(reportLock_);
    action();
}

}  // namespace kavelo::pipeline
