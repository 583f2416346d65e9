// The progress timer's guarantees (ticks only for the current target, none
// once stop() returns, stop from inside a tick) on a fast timer, and the
// volume units.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "play/playback_timer.h"
#include "play/volume_units.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

TEST(VolumeUnits, HundredthsOfDecibelToLinearAndBack) {
    struct Case {
        int32_t volume;
        double linear;
    } cases[] = {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-4000, 0.01}, {-10000, 1e-5}};
    for (const Case& c : cases) {
        EXPECT_NEAR(volumeToLinear(c.volume), c.linear, c.linear * 1e-5) << c.volume;
        EXPECT_EQ(linearToVolume(volumeToLinear(c.volume)), c.volume);
    }
    for (int32_t v = -10000; v <= 0; v += 7) ASSERT_EQ(linearToVolume(volumeToLinear(v)), v);
}

TEST(VolumeUnits, OutOfRangeValuesAreClamped) {
    EXPECT_DOUBLE_EQ(volumeToLinear(500), 1.0);
    EXPECT_DOUBLE_EQ(volumeToLinear(-20000), volumeToLinear(-10000));
    EXPECT_EQ(linearToVolume(0.0), -10000);
    EXPECT_EQ(linearToVolume(1e-9), -10000);
    EXPECT_EQ(linearToVolume(4.0), 0);
}

// Counts its ticks; after `stopped` is set, any tick is a fault.
class CountingTarget : public PlaybackTickTarget {
public:
    std::atomic<int> ticks{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> lateTicks{0};
    bool keepGoing = true;
    bool playbackTick() override {
        if (stopped) ++lateTicks;
        ++ticks;
        return keepGoing;
    }
};

bool waitFor(const std::atomic<int>& counter, int atLeast) {
    for (int i = 0; i < 2000 && counter < atLeast; ++i)
        std::this_thread::sleep_for(milliseconds(1));
    return counter >= atLeast;
}

TEST(PlaybackTimer, TicksTheCurrentTargetUntilStopped) {
    PlaybackTimer timer(milliseconds(5));
    CountingTarget target;
    timer.start(&target);
    EXPECT_TRUE(timer.isCurrent(&target));
    ASSERT_TRUE(waitFor(target.ticks, 3));
    timer.stop(&target);
    target.stopped = true;
    EXPECT_FALSE(timer.isCurrent(&target));
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(target.lateTicks, 0);
}

TEST(PlaybackTimer, NoTickAfterStopReturnsAtRandomTimes) {
    PlaybackTimer timer(milliseconds(2));
    std::mt19937 random(16);
    std::uniform_int_distribution<int> delay(0, 6000);
    for (int run = 0; run < 100; ++run) {
        CountingTarget target;
        timer.start(&target);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        timer.stop(&target);
        target.stopped = true;
        std::this_thread::sleep_for(milliseconds(3));
        ASSERT_EQ(target.lateTicks, 0) << "run " << run;
    }
}

TEST(PlaybackTimer, StartingAnotherTargetTakesTheTicksAway) {
    PlaybackTimer timer(milliseconds(5));
    CountingTarget first, second;
    timer.start(&first);
    ASSERT_TRUE(waitFor(first.ticks, 2));
    timer.start(&second);
    first.stopped = true;  // from here on only the second may tick
    ASSERT_TRUE(waitFor(second.ticks, 3));
    EXPECT_EQ(first.lateTicks, 0);  // a tick under way ends before start() returns
    const int firstTicks = first.ticks;
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(first.ticks, firstTicks);
    // Stopping the one that is no longer current leaves the current one alone.
    timer.stop(&first);
    EXPECT_TRUE(timer.isCurrent(&second));
    timer.stop(&second);
}

TEST(PlaybackTimer, ATickThatAnswersFalseEndsTheTicks) {
    PlaybackTimer timer(milliseconds(5));
    CountingTarget target;
    target.keepGoing = false;
    timer.start(&target);
    ASSERT_TRUE(waitFor(target.ticks, 1));
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(target.ticks, 1);
    EXPECT_FALSE(timer.isCurrent(&target));
}

// Stops itself from inside its tick (as a host's callback may): no deadlock.
class SelfStoppingTarget : public PlaybackTickTarget {
public:
    explicit SelfStoppingTarget(PlaybackTimer& timer) : timer_(timer) {}
    std::atomic<int> ticks{0};
    bool playbackTick() override {
        ++ticks;
        timer_.stop(this);
        return true;
    }

private:
    PlaybackTimer& timer_;
};

TEST(PlaybackTimer, StopFromInsideATick) {
    PlaybackTimer timer(milliseconds(5));
    SelfStoppingTarget target(timer);
    timer.start(&target);
    ASSERT_TRUE(waitFor(target.ticks, 1));
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(target.ticks, 1);
    EXPECT_FALSE(timer.isCurrent(&target));
}

}  // namespace
}  // namespace morvane
