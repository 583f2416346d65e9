// The clock of a program stream pack: its system clock reference and mux
// rate, read from an MPEG-1 or MPEG-2 pack header and written back.
#pragma once
#include <cstdint>

namespace morvane::disc {

struct PackClock {
    uint64_t scr = 0;      // 27 MHz ticks
    uint32_t muxRate = 0;  // units of 50 bytes/s
    bool mpeg2 = false;
};

// False when the bytes do not start with a pack header.
bool readPackClock(const uint8_t* pack, PackClock& clock);
// Rewrites the pack header at the front of pack with clock's values (the
// header keeps its size).
void writePackClock(uint8_t* pack, const PackClock& clock);
// 27 MHz ticks that a pack of size bytes takes at the clock's mux rate,
// rounded up to whole 90 kHz periods.
uint64_t packTicks(const PackClock& clock, uint32_t size);

}  // namespace morvane::disc
