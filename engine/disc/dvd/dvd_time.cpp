#include "disc/dvd/dvd_time.h"

namespace morvane {
namespace {

uint8_t bcd(int64_t value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); }

}  // namespace

void putDvdTime(uint8_t* out, int64_t ticks, bool pal) {
    if (ticks < 0) ticks = 0;
    const int64_t seconds = ticks / 90000;
    // Pictures within the second, at the nominal 25 or 30 a second.
    const int64_t picture = (ticks % 90000) * (pal ? 25 : 30) / 90000;
    out[0] = bcd(seconds / 3600 > 99 ? 99 : seconds / 3600);
    out[1] = bcd(seconds / 60 % 60);
    out[2] = bcd(seconds % 60);
    out[3] = static_cast<uint8_t>((pal ? 0x40 : 0xC0) | bcd(picture));
}

}  // namespace morvane
