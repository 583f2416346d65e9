// Sound other than PCM and MP3 reaches the MPEG file: AC-3, AAC and ADPCM
// tracks, decoded by us and coded as Layer II at 224 kbit/s (VideoCD), match
// ffmpeg's own decode of the same track at 30 dB SNR or better.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "disc_support.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

constexpr int kRate = 44100;

// SNR of ours against reference (interleaved stereo) at the best alignment:
// the coder's delay is not the decoder's business here.
double bestSnr(const std::vector<int16_t>& reference, const std::vector<int16_t>& ours) {
    const long frames = long(std::min(reference.size(), ours.size()) / 2);
    const long skip = kRate / 10, maxLag = 3000;  // leave the edges, try shifts up to 68 ms
    double best = -100;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double signal = 0, noise = 0;
        for (long i = skip + maxLag; i < frames - skip - maxLag; i += 3) {
            for (int ch = 0; ch < 2; ++ch) {
                const double r = reference[size_t(2 * i + ch)];
                const double d = r - ours[size_t(2 * (i + lag) + ch)];
                signal += r * r;
                noise += d * d;
            }
        }
        if (noise > 0) best = std::max(best, 10 * std::log10(signal / noise));
    }
    return best;
}

class CodedSound : public testing::TestWithParam<const char*> {};

TEST_P(CodedSound, ReachesTheProgramFaithfully) {
    TempDir dir;
    const std::string clip = dir.file("clip.avi"), out = dir.file("clip.mpg");
    ASSERT_TRUE(makeWithFfmpeg({"-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=352x288:rate=25",
                                "-filter_complex",
                                "sine=f=440:r=44100[a];sine=f=1250:r=44100[b];"
                                "[a][b]amerge=inputs=2,volume=0.5[s]",
                                "-map",
                                "0:v",
                                "-map",
                                "[s]",
                                "-t",
                                "1.5",
                                "-c:v",
                                "mjpeg",
                                "-q:v",
                                "5",
                                "-c:a",
                                GetParam(),
                                "-ar",
                                "44100",
                                "-ac",
                                "2",
                                clip}));
    CommandResult run = convert("vcd", "pal", clip, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("No usable audio"), std::string::npos) << run.output;
    const std::vector<int16_t> reference = decodeSound(clip, 2, kRate);
    const std::vector<int16_t> ours = decodeSound(out, 2, kRate);
    ASSERT_GT(ours.size(), size_t(kRate));
    EXPECT_GE(bestSnr(reference, ours), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, CodedSound, testing::Values("ac3", "aac", "adpcm_ms"));

}  // namespace
}  // namespace kavelo::test
