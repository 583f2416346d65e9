/*
 * Converts between source frames, sound samples and output pictures using one shared FrameTiming
 * record. The setters ignore invalid rates, so the divisors stay non-zero. Positions round down
 * and lengths round up, in 128-bit integers whose results are clamped to 0..INT64_MAX.
 */
#include "base/frame_timing.h"

namespace morvane {
namespace {

__extension__ typedef __int128 Wide;  // products of a frame number and two rates

int64_t clampTo64(Wide v) {
    constexpr Wide kMax = INT64_MAX;
    return static_cast<int64_t>(v < 0 ? 0 : v > kMax ? kMax : v);
}

}  // namespace

FrameTiming& frameTiming() {
    static FrameTiming timing;
    return timing;
}

void setSourceFrameRate(uint32_t rate, uint32_t scale) {
    if (rate == 0 || scale == 0) return;
    frameTiming().sourceRate = rate;
    frameTiming().sourceScale = scale;
}

void setOutputFrameRateCode(int32_t code) {
    static constexpr uint32_t kRates[9][2] = {{0, 0},  {24000, 1001}, {24, 1},
                                              {25, 1}, {30000, 1001}, {30, 1},
                                              {50, 1}, {60000, 1001}, {60, 1}};
    if (code < 1 || code > 8) return;
    frameTiming().outputRate = kRates[code][0];
    frameTiming().outputScale = kRates[code][1];
}

int64_t sourceFrameAt(int64_t k) {
    const FrameTiming& t = frameTiming();
    if (k <= 0) return 0;
    // Rounds down to the frame already on screen. From 25 to 30 per second, pictures 0 and 1 show
    // frame 0, and picture 6 shows frame 5.
    return clampTo64(Wide(k) * t.outputScale * t.sourceRate / (Wide(t.outputRate) * t.sourceScale));
}

int64_t outputFramesCovering(int64_t sourceFrames) {
    const FrameTiming& t = frameTiming();
    if (sourceFrames <= 0) return 0;
    const Wide den = Wide(t.outputScale) * t.sourceRate;
    // Adding den - 1 rounds up: 11 frames at 25 need 13.2 pictures at 30, so 14.
    return clampTo64((Wide(sourceFrames) * t.outputRate * t.sourceScale + den - 1) / den);
}

int64_t outputFramesWithin(int64_t samples, int64_t sampleRate) {
    const FrameTiming& t = frameTiming();
    if (samples <= 0 || sampleRate <= 0) return 0;
    const Wide den = Wide(t.outputScale) * sampleRate;
    return clampTo64((Wide(samples) * t.outputRate + den - 1) / den);
}

double outputSeconds(int64_t pictures) {
    const FrameTiming& t = frameTiming();
    return double(pictures) * t.outputScale / t.outputRate;
}

PulldownFlags pulldownFlags(int64_t picture) {
    static constexpr PulldownFlags kPattern[4] = {{1, 1}, {0, 0}, {0, 1}, {1, 0}};
    // The mask repeats the cycle every four pictures.
    return kPattern[picture & 3];
}

int64_t pulldownFieldsBefore(int64_t picture) {
    if (picture <= 0) return 0;
    // Each pair fills 5 fields and a leftover first picture 3, so 8 fields precede picture 3.
    return picture / 2 * 5 + (picture & 1) * 3;
}

}  // namespace morvane
