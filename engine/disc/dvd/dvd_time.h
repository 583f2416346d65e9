// DVD playback times: hours, minutes, seconds and pictures in BCD, the
// picture byte's top bits naming the rate (01 25 fps, 11 29.97 fps).
#pragma once
#include <cstdint>

namespace morvane {

// ticks: a 90 kHz duration; pal: 25 pictures a second, else 30000/1001.
void putDvdTime(uint8_t* out, int64_t ticks, bool pal);

inline void putBigEndian(uint8_t* out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
}

}  // namespace morvane
