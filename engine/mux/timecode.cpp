#include "mux/timecode.h"

#include <cmath>

namespace morvane {

// Times are computed as exact products and rounded once, here, to the nearest
// 27 MHz tick; the 90 kHz base and the extension both come from that tick.
uint64_t wholeTicks(double ticks) { return static_cast<uint64_t>(std::llround(std::fabs(ticks))); }

uint64_t clockBase(double ticks) { return (wholeTicks(ticks) / 300) & 0x1FFFFFFFFull; }

uint32_t clockExtension(double ticks) { return static_cast<uint32_t>(wholeTicks(ticks) % 300); }

uint64_t presentationBase(double ticks) {
    return static_cast<uint64_t>(std::llround(std::fabs(ticks) / 300)) & 0x1FFFFFFFFull;
}

Timecode toTimecode(double ticks, bool withExtension) {
    Timecode t;
    t.negative = ticks < 0 ? 1 : 0;
    uint64_t base = withExtension ? clockBase(ticks) : presentationBase(ticks);
    t.baseMsb = static_cast<uint32_t>(base >> 32);
    t.base = static_cast<uint32_t>(base);
    t.extension = withExtension ? clockExtension(ticks) : 0;
    return t;
}

double toTicks(const Timecode& t) {
    double v = (t.baseMsb * 4294967296.0 + t.base) * 300 + t.extension;
    return t.negative ? -v : v;
}

}  // namespace morvane
