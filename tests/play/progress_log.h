// Records the player's progress reports per user value, from the timer thread.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kavelo::test {

class ProgressLog {
public:
    static constexpr int kSlots = 4;
    static bool record(int32_t percent, int32_t slot) {
        std::lock_guard lock(mutex());
        if (slot >= 0 && slot < kSlots) reports()[slot].push_back(percent);
        return true;
    }
    static std::vector<int32_t> of(int32_t slot) {
        std::lock_guard lock(mutex());
        return reports()[slot];
    }
    static void clear() {
        std::lock_guard lock(mutex());
        for (auto& r : reports()) r.clear();
    }
    // Waits up to timeout for a report satisfying test; true when one came.
    template <typename Test>
    static bool waitFor(int32_t slot, Test test, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            for (int32_t p : of(slot))
                if (test(p)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::array<std::vector<int32_t>, kSlots>& reports() {
        static std::array<std::vector<int32_t>, kSlots> r;
        return r;
    }
};

}  // namespace kavelo::test
