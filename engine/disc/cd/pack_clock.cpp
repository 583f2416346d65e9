/*
 * Unpacks and rewrites the clock fields of a pack header, keeping time in 27 MHz ticks for both
 * MPEG versions. A caller reads a clock, shifts it by packTicks and writes it back.
 */
#include "disc/cd/pack_clock.h"

#include <cmath>
#include <cstring>

#include "mux/pack_format.h"

namespace morvane::disc {

bool readPackClock(const uint8_t* p, PackClock& c) {
    if (p[0] || p[1] || p[2] != 1 || p[3] != 0xBA) return false;
    c.mpeg2 = (p[4] & 0xC0) == 0x40;
    if (!c.mpeg2) {
        const uint64_t base = uint64_t((p[4] >> 1) & 7) << 30 | uint64_t(p[5]) << 22 |
                              uint64_t(p[6] >> 1) << 15 | uint64_t(p[7]) << 7 | p[8] >> 1;
        // MPEG-1 carries only the 90 kHz base, so its clock is a multiple of 300.
        c.scr = base * 300;
        c.muxRate = uint32_t(p[9] & 0x7F) << 15 | uint32_t(p[10]) << 7 | p[11] >> 1;
        return true;
    }
    const uint64_t base = uint64_t((p[4] >> 3) & 7) << 30 | uint64_t(p[4] & 3) << 28 |
                          uint64_t(p[5]) << 20 | uint64_t(p[6] >> 3) << 15 |
                          uint64_t(p[6] & 3) << 13 | uint64_t(p[7]) << 5 | p[8] >> 3;
    const uint32_t extension = uint32_t(p[8] & 3) << 7 | p[9] >> 1;
    c.scr = base * 300 + extension;
    c.muxRate = uint32_t(p[10]) << 14 | uint32_t(p[11]) << 6 | p[12] >> 2;
    return true;
}

void writePackClock(uint8_t* pack, const PackClock& c) {
    // The double is exact: a 33-bit base times 300 stays far below 2^53.
    const PackHeader h = MakePackHeader(double(c.scr), c.muxRate, c.mpeg2);
    std::memcpy(pack, h.bytes.data(), h.bytes.size());
}

uint64_t packTicks(const PackClock& c, uint32_t size) {
    // Whole 90 kHz periods, which an MPEG-1 header can carry.
    return c.muxRate ? uint64_t(std::ceil(size * 90000.0 / (c.muxRate * 50.0))) * 300 : 0;
}

}  // namespace morvane::disc
