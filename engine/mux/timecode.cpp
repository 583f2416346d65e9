#include "mux/timecode.h"

#include <cmath>

namespace morvane {

uint64_t clockBase(double ticks) {
    if (ticks < 0) ticks = -ticks;
    return static_cast<uint64_t>(std::floor(ticks / 300)) & 0x1FFFFFFFFull;
}

uint32_t clockExtension(double ticks) {
    if (ticks < 0) ticks = -ticks;
    double whole = std::floor(ticks / 300);
    return static_cast<uint32_t>(ticks - whole * 300);
}

Timecode toTimecode(double ticks, bool withExtension) {
    Timecode t;
    t.negative = ticks < 0 ? 1 : 0;
    uint64_t base = clockBase(ticks);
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
