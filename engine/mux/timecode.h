// Multiplexer time stamps. All times are 27 MHz tick counts held in doubles; a
// Timecode is their stored form (33-bit 90 kHz base plus 27 MHz extension).
#pragma once
#include <cstdint>

namespace morvane {

constexpr double kTicksPerSecond = 27000000.0;
constexpr double kTicksPerMs = 27000.0;

struct Timecode {
    uint32_t baseMsb = 0;    // bit 32 of the 90 kHz base
    uint32_t base = 0;       // bits 31..0 of the 90 kHz base
    uint32_t extension = 0;  // 0..299; 0 for the MPEG-1 formats
    uint32_t negative = 0;
};

// withExtension: muxType >= 2.
Timecode toTimecode(double ticks, bool withExtension);
double toTicks(const Timecode& t);
// The 33-bit 90 kHz base and the extension of a clock reference: both from
// the tick count rounded to the nearest 27 MHz tick.
uint64_t clockBase(double ticks);
uint32_t clockExtension(double ticks);
// A 90 kHz-only time (PTS, DTS, MPEG-1 SCR): the tick count / 300, rounded.
uint64_t presentationBase(double ticks);
// The tick count rounded to the nearest whole 27 MHz tick (of its magnitude).
uint64_t wholeTicks(double ticks);

}  // namespace morvane
