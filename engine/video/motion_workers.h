// The second motion-search thread: macroblock rows of a picture are shared
// between the calling thread and one persistent worker. Rows are independent,
// so the results do not depend on which thread codes which row.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "video/motion_estimation.h"

namespace morvane {

class MotionWorkers {
public:
    struct Job {
        virtual ~Job() = default;
        // Raises maxima to the vectors found; false stops the picture (cancelled).
        // worker is 0 on the calling thread, 1 on the worker thread.
        virtual bool runRow(int32_t row, MotionMaxima& maxima, int worker) const = 0;
    };

    MotionWorkers() = default;
    MotionWorkers(const MotionWorkers&) = delete;
    MotionWorkers& operator=(const MotionWorkers&) = delete;
    ~MotionWorkers() { stop(); }

    bool start();  // creates the worker thread; false if it cannot be created
    void stop();   // joins it
    // Rows 0..rows-1 on up to `threads` threads; maxima gets the largest
    // vectors of all rows. False when any row was cancelled.
    bool run(const Job& job, int32_t rows, int threads, MotionMaxima& maxima);
    // run() in two halves: begin() sets the worker thread on the rows (when
    // there is one) and returns; end() has the calling thread take the rows
    // still waiting, then waits for the worker. The job must live until end().
    void begin(const Job& job, int32_t rows, int threads);
    bool end(MotionMaxima& maxima);

private:
    void workerLoop(uint64_t seen);  // seen: the last job generation before it started
    void work(MotionMaxima& maxima, int worker);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    uint64_t generation_ = 0;
    bool busy_ = false, quit_ = false;
    bool shared_ = false;  // the worker takes part in the current job

    const Job* job_ = nullptr;
    int32_t rows_ = 0;
    std::atomic<int32_t> nextRow_{0};
    std::atomic<bool> cancelled_{false};
    MotionMaxima workerMaxima_ = {0, 0, 0, 0};
};

}  // namespace morvane
