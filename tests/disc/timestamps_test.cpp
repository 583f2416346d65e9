// Time stamps are exact: every video picture's PTS lies on the frame grid of
// 3600 (25 frames/s) or 3003 (29.97 frames/s) ticks of 90 kHz, consecutive
// pictures exactly one period apart, and dvdauthor finds them on a field.
#include <gtest/gtest.h>

#include <algorithm>

#include "disc_support.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

struct StampCase {
    const char* preset;
    const char* tv;
    const char* size;
    const char* rate;
    int64_t period;  // 90 kHz ticks per picture
};

class ExactStamps : public testing::TestWithParam<StampCase> {};

TEST_P(ExactStamps, EveryPictureLiesOnTheFrameGrid) {
    const StampCase c = GetParam();
    TempDir dir;
    const std::string clip = dir.file("clip.avi"), out = dir.file("clip.mpg");
    ASSERT_TRUE(makeWithFfmpeg({"-f", "lavfi", "-i",
                                std::string("testsrc=size=") + c.size + ":rate=" + c.rate, "-f",
                                "lavfi", "-i", "sine=frequency=330:sample_rate=48000", "-t", "1.6",
                                "-c:v", "mjpeg", "-q:v", "5", "-c:a", "pcm_s16le", clip}));
    CommandResult run = convert(c.preset, c.tv, clip, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::vector<int64_t> pts = videoPts(out);
    ASSERT_GT(pts.size(), 2u);
    for (int64_t t : pts) EXPECT_EQ((t - pts.front()) % c.period, 0) << t;
    // VideoCD stamps every picture that starts a packet: in display order each
    // is a whole number of periods after the one before, most exactly one.
    if (std::string(c.preset) == "vcd") {
        std::sort(pts.begin(), pts.end());
        int single = 0;
        for (size_t i = 1; i < pts.size(); ++i) {
            const int64_t step = pts[i] - pts[i - 1];
            EXPECT_TRUE(step > 0 && step % c.period == 0) << step;
            single += step == c.period;
        }
        EXPECT_GE(single, int(pts.size()) * 3 / 4);
    }
    if (std::string(c.preset) == "dvd") {
        CommandResult author = runCommand({"dvdauthor", "-o", dir.file("dvd"), "-t", out});
        EXPECT_EQ(author.exitCode, 0) << author.output;
        EXPECT_EQ(author.output.find("does not line up"), std::string::npos) << author.output;
    }
}

INSTANTIATE_TEST_SUITE_P(DiscsAndStandards, ExactStamps,
                         testing::Values(StampCase{"dvd", "pal", "352x288", "25", 3600},
                                         StampCase{"dvd", "ntsc", "352x240", "30000/1001", 3003},
                                         StampCase{"vcd", "pal", "352x288", "25", 3600},
                                         StampCase{"vcd", "ntsc", "352x240", "30000/1001", 3003}),
                         [](const auto& info) {
                             return std::string(info.param.preset) + "_" + info.param.tv;
                         });

}  // namespace
}  // namespace kavelo::test
