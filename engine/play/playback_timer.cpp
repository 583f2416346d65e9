/*
 * Runs one thread that sleeps until a deadline and then calls the current target's tick with the
 * recursive mutex held. Changes of target take the same mutex, so they wait for a running tick,
 * yet code inside the tick can lock it again.
 */
#include "play/playback_timer.h"

namespace morvane {

PlaybackTimer::PlaybackTimer(std::chrono::milliseconds interval) : interval_(interval) {}

PlaybackTimer::~PlaybackTimer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        current_ = nullptr;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // the process ends from inside a tick
    else
        thread_.join();
}

void PlaybackTimer::start(PlaybackTickTarget* target) {
    std::lock_guard lock(mutex_);
    current_ = target;
    due_ = std::chrono::steady_clock::now() + interval_;
    // The thread starts with the first target. It blocks on the mutex until this call returns, so
    // it sees the target and deadline set above.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
}

void PlaybackTimer::stop(PlaybackTickTarget* target) {
    std::lock_guard lock(mutex_);
    if (current_ == target) current_ = nullptr;
}

bool PlaybackTimer::isCurrent(const PlaybackTickTarget* target) {
    std::lock_guard lock(mutex_);
    return target && current_ == target;
}

// Sleeps until the current target's next tick is due; idle while none is current.
void PlaybackTimer::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!current_) {
            wake_.wait(lock);
            continue;
        }
        if (wake_.wait_until(lock, due_) != std::cv_status::timeout) continue;
        // The target or deadline may have changed while the wait was taking the lock back.
        if (!current_ || std::chrono::steady_clock::now() < due_) continue;
        due_ = std::chrono::steady_clock::now() + interval_;
        PlaybackTickTarget* target = current_;
        // The tick may itself have made another target current, which a false result must not
        // clear.
        if (!target->playbackTick() && current_ == target) current_ = nullptr;
    }
}

PlaybackTimer& playbackTimer() {
    static PlaybackTimer timer(std::chrono::milliseconds(500));
    return timer;
}

}  // namespace morvane
