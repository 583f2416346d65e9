#include "pipeline/conversion_thread.h"

namespace kavelo::pipeline {

void ConversionThread::start(std::function<void()> body) {
    if (thread_.joinable()) thread_.join();
    stopRequested_.store(false);
    running_.store(true);
    thread_ = std::thread([this, body = std::move(body)] {
        body();
        running_.store(false);
    });
}

void ConversionThread::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(reportLock_);
        stopRequested_.store(true);
    }
    if (thread_.get_id() == std::this_thread::get_id()) return;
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
