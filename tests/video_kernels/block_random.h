// Deterministic random blocks for the kernel tests.
#pragma once
#include <cstdint>

namespace morvane::test {

class BlockRandom {
public:
    explicit BlockRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }
    // Uniform in lo..hi.
    int32_t range(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1));
    }

private:
    uint64_t state_;
};

}  // namespace morvane::test
