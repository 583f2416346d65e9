// Time stamps are exact products rounded once: frame periods are whole ticks,
// audio frame starts come from integers, and a tick count is rounded (never
// truncated) to the 90 kHz clock.
#include <gtest/gtest.h>

#include "mux/stream_info.h"
#include "mux/timecode.h"

namespace morvane {
namespace {

TEST(TimeStamps, FramePeriodsAreWholeTicks) {
    const double ticks[9] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};
    for (uint32_t code = 0; code <= 8; ++code) {
        EXPECT_EQ(videoFrameTicks(code), ticks[code]) << code;
        if (code > 0) {
            EXPECT_NEAR(videoFrameTicks(code) * videoFrameRate(code), 27e6, 1e-3);
        }
    }
    // Picture 10 at 25 frames/s is 36000 ticks of 90 kHz, not 35999 from a sum.
    double sum = 0;
    for (int n = 0; n < 10; ++n) sum += 0.04 * 27e6;
    EXPECT_EQ(presentationBase(10 * videoFrameTicks(3)), 36000u);
    EXPECT_EQ(presentationBase(sum), 36000u);
}

TEST(TimeStamps, AudioFrameStartsComeFromIntegers) {
    struct {
        uint32_t samplingFrequency;  // code: 0 44.1, 1 48, 2 32 kHz
        uint32_t frame;
        double ticks;
    } cases[] = {{1, 1, 648000},
                 {1, 1000, 648000000},
                 {0, 1, 705306},
                 {0, 3, 2115918},
                 {0, 49, 34560000},
                 {2, 7, 6804000},
                 {0, 1000000, 705306122449}};
    for (const auto& c : cases) {
        AudioStreamInfo a{};
        a.layer = 2;
        a.samplingFrequency = c.samplingFrequency;
        EXPECT_EQ(audioFrameTime(a, c.frame), c.ticks) << c.samplingFrequency << ":" << c.frame;
    }
}

TEST(TimeStamps, TicksAreRoundedOnceToTheClocks) {
    struct {
        double ticks;
        uint64_t base90, clockBaseValue;
        uint32_t extension;
    } cases[] = {{0, 0, 0, 0},
                 {299.6, 1, 1, 0},    // 300 ticks after rounding
                 {449.9, 1, 1, 150},  // 90 kHz: 1.4997 rounds down
                 {450.2, 2, 1, 150},  // 90 kHz: 1.5007 rounds up
                 {1079999.9999, 3600, 3600, 0},
                 {-1079999.9999, 3600, 3600, 0}};  // magnitudes
    for (const auto& c : cases) {
        EXPECT_EQ(presentationBase(c.ticks), c.base90) << c.ticks;
        EXPECT_EQ(clockBase(c.ticks), c.clockBaseValue) << c.ticks;
        EXPECT_EQ(clockExtension(c.ticks), c.extension) << c.ticks;
    }
    const Timecode mpeg1 = toTimecode(449.9, false), mpeg2 = toTimecode(449.9, true);
    EXPECT_EQ(mpeg1.base, 1u);
    EXPECT_EQ(mpeg1.extension, 0u);
    EXPECT_EQ(toTicks(mpeg2), 450);
}

}  // namespace
}  // namespace morvane
