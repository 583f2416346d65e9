// Output pictures by time: output picture k shows the source frame that is on
// screen at k / output rate, so that a clip keeps its duration at any preset
// rate (frames repeat or drop) and its sound, which is never stretched, stays
// with the picture. All arithmetic is on the exact rational rates.
#pragma once
#include <cstdint>

namespace morvane {

struct FrameTiming {
    uint32_t sourceRate = 25, sourceScale = 1;  // frames per second = rate / scale
    uint32_t outputRate = 25, outputScale = 1;
};

FrameTiming& frameTiming();

void setSourceFrameRate(uint32_t rate, uint32_t scale);
// The output rate of an MPEG frame_rate_code (1..8); other codes keep the current rate.
void setOutputFrameRateCode(int32_t code);

// Source frame (counted from the first) shown at output picture k.
int64_t sourceFrameAt(int64_t k);
// Output pictures that cover sourceFrames source frames: ceil(duration x output rate).
int64_t outputFramesCovering(int64_t sourceFrames);
// Output pictures that start before the end of the first `samples` samples of
// a sound at sampleRate: ceil(samples / sampleRate x output rate).
int64_t outputFramesWithin(int64_t samples, int64_t sampleRate);
// Seconds that `pictures` output pictures last.
double outputSeconds(int64_t pictures);

// Film on a 29.97 display (2:3 soft pulldown): progressive pictures at
// 24000/1001, each shown for three fields and two in turn, so that four
// pictures fill ten fields (five frames). By picture: (top first, repeat)
// = (1, 1) (0, 0) (0, 1) (1, 0), again every four pictures.
struct PulldownFlags {
    int32_t topFieldFirst, repeatFirstField;
};
PulldownFlags pulldownFlags(int64_t picture);
// Fields shown before `picture` (counted from the first).
int64_t pulldownFieldsBefore(int64_t picture);

}  // namespace morvane
