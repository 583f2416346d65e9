// Sound and picture stay together at any input rate: the output's video lasts
// as long as the source's (within one output picture) at the preset's rate,
// and the sound ends within 0.1 s of the video. Plain MPEG-1 and tiny pictures
// keep the table cheap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "disc_support.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

struct RateCase {
    const char* rate;  // as ffmpeg takes it
    double fps;
};

const RateCase kRates[] = {{"5", 5},   {"10", 10}, {"25/2", 12.5},
                           {"15", 15}, {"20", 20}, {"24000/1001", 24000.0 / 1001},
                           {"24", 24}, {"25", 25}, {"30000/1001", 30000.0 / 1001},
                           {"30", 30}, {"50", 50}, {"60000/1001", 60000.0 / 1001}};

double soundSeconds(const std::string& file) {
    return double(decodeSound(file, 2, 44100).size()) / 2 / 44100;
}

TEST(FrameTiming, VideoKeepsTheSourceDurationAndSoundEndsWithIt) {
    TempDir dir;
    for (const char* tv : {"pal", "ntsc"}) {
        const double outputFps = std::string(tv) == "pal" ? 25 : 30000.0 / 1001;
        for (const RateCase& r : kRates) {
            SCOPED_TRACE(std::string(tv) + " " + r.rate);
            const std::string clip = dir.file("clip.avi"), out = dir.file("clip.mpg");
            const int sourceFrames = int(std::lround(r.fps));  // one second
            const std::string seconds = std::to_string(sourceFrames / r.fps);
            ASSERT_TRUE(
                makeWithFfmpeg({"-f",    "lavfi", "-t",
                                seconds, "-i",    std::string("testsrc=size=32x32:rate=") + r.rate,
                                "-f",    "lavfi", "-t",
                                seconds, "-i",    "sine=frequency=440:sample_rate=44100",
                                "-c:v",  "mjpeg", "-q:v",
                                "5",     "-c:a",  "pcm_s16le",
                                "-ac",   "2",     clip}));
            CommandResult run = convert("mpeg1", tv, clip, out);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const double sourceSeconds = sourceFrames / r.fps;
            const double videoSeconds = countFrames(out) / outputFps;
            EXPECT_NEAR(videoSeconds, sourceSeconds, 1 / outputFps);
            EXPECT_NEAR(soundSeconds(out), videoSeconds, 0.1);
        }
    }
}

}  // namespace
}  // namespace kavelo::test
