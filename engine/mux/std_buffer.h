// Decoder input buffer model of one stream: bytes sent and the time at which
// the decoder removes them.
#pragma once
#include <cstdint>
#include <deque>

namespace morvane {

class StdBuffer {
public:
    void reset(double capacity) {
        capacity_ = capacity;
        release();
    }
    void add(double bytes, double removalTime) {
        queue_.push_back({bytes, removalTime});
        queued_ += bytes;
    }
    // Removes what the decoder has taken by time scr.
    void clean(double scr) {
        while (!queue_.empty() && queue_.front().time <= scr) {
            queued_ -= queue_.front().bytes;
            queue_.pop_front();
        }
    }
    double freeSpace() const { return capacity_ - queued_; }
    void release() {
        queue_.clear();
        queued_ = 0;
    }

private:
    struct Entry {
        double bytes;
        double time;
    };
    std::deque<Entry> queue_;
    double capacity_ = 0;
    double queued_ = 0;
};

}  // namespace morvane
