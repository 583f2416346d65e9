// The playback progress timer: one engine thread for the process that ticks the
// player which started playback last (`CurrentPlayer`). Ticks run under the
// timer's lock, so once stop() returns no tick of that player runs or starts.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace morvane {

class PlaybackTickTarget {
public:
    // Called on the timer thread; false ends the ticks (the target stops being current).
    virtual bool playbackTick() = 0;

protected:
    ~PlaybackTickTarget() = default;
};

class PlaybackTimer {
public:
    explicit PlaybackTimer(std::chrono::milliseconds interval);
    ~PlaybackTimer();
    PlaybackTimer(const PlaybackTimer&) = delete;
    PlaybackTimer& operator=(const PlaybackTimer&) = delete;

    // Makes target current; its first tick comes one interval later.
    void start(PlaybackTickTarget* target);
    // Ends the ticks of target if it is current. Safe from inside a tick.
    void stop(PlaybackTickTarget* target);
    bool isCurrent(const PlaybackTickTarget* target);
    // Holds off ticks while the caller changes what a tick reads.
    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(mutex_); }

private:
    void run();

    const std::chrono::milliseconds interval_;
    std::recursive_mutex mutex_;
    std::condition_variable_any wake_;
    PlaybackTickTarget* current_ = nullptr;
    std::chrono::steady_clock::time_point due_{};
    bool quit_ = false;
    std::thread thread_;
};

// The process's timer, 500 ms, shared by every player.
PlaybackTimer& playbackTimer();

}  // namespace morvane
