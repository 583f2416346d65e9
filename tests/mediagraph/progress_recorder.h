// Records the progress callbacks of transcodes; the callback's user value
// selects the recorder, so several can be in use at once.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kavelo::test {

class ProgressRecorder {
public:
    using Clock = std::chrono::steady_clock;

    ProgressRecorder();
    ~ProgressRecorder();
    int32_t userValue() const { return id_; }
    static bool callback(int32_t percent, int32_t userValue);

    // Waits for 100 or -1; false when none came within the limit.
    bool waitForEnd(std::chrono::seconds limit = std::chrono::seconds(120));
    std::vector<int32_t> percents() const;
    std::vector<Clock::time_point> times() const;
    // CPU time of the calling worker thread at its end report, in seconds.
    double workerCpuSeconds() const;
    // Calls made after markStopped().
    int callsAfterMark() const;
    void markStopped();
    // Answer the next progress report with false.
    void refuseNext() { refuse_ = true; }

private:
    int32_t id_;
    mutable std::mutex lock_;
    std::condition_variable ended_;
    std::vector<int32_t> percents_;
    std::vector<Clock::time_point> times_;
    double workerCpu_ = -1;
    bool marked_ = false;
    int afterMark_ = 0;
    bool refuse_ = false;
};

}  // namespace kavelo::test
