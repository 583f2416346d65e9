// The worker thread of one conversion, with the stop guarantee both callers
// need: reports go out under a lock that stop() also takes, so once stop()
// has returned the worker has ended and nothing is reported any more. No
// thread is ever suspended or killed.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace kavelo::pipeline {

class ConversionThread {
public:
    ConversionThread() = default;
    ~ConversionThread() { stop(); }
    ConversionThread(const ConversionThread&) = delete;
    ConversionThread& operator=(const ConversionThread&) = delete;

    // Runs body on a new thread (a finished earlier run is joined first).
    void start(std::function<void()> body);
    // True from start() until the body has returned.
    bool running() const { return running_.load(); }
    // Asks the body to end and waits for it; from the worker itself it only asks.
    void stop();
    bool stopRequested() const { return stopRequested_.load(); }
    const std::atomic<bool>& stopFlag() const { return stopRequested_; }

    // Runs report under the report lock unless a stop has been asked for;
    // false when it was not run. Only the worker calls it.
    bool report(const std::function<void()>& report);
    // Runs action under the report lock whether or not a stop was asked for
    // (for an end notice that must come before stop() returns).
    void underLock(const std::function<void()>& action);

private:
    std::thread thread_;
    std::mutex reportLock_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
};

}  // namespace kavelo::pipeline
