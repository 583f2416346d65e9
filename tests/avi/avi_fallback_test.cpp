// The streaming fallback reader (GStreamer) in place of the libavcodec decoders.
#include <gtest/gtest.h>

#include "avi_test_util.h"
#include "job/avi_source.h"
#include "job/avi_source_state.h"
#include "job/input_analysis.h"
#include "temp_dir.h"

// GLib keeps a one-time allocation for the life of the process; it is not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n";
}

namespace kavelo::test {
namespace {

TEST(AviFallbackReader, DeliversTheSameFramesInOrderAndRepeatsWithoutDecoding) {
    TempDir dir;
    std::string avi = dir.file("in.avi");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=0.4", "-c:v",
                        "rawvideo", "-pix_fmt", "bgr24", avi}));
    auto reference = ffmpegFrames(avi, dir.path(), 96, 64);
    ASSERT_EQ(reference.size(), 10u);

    morvane::aviSource().fallbackUse = morvane::AviSource::Fallback::kAlways;
    {
        SourceSession session(avi);
        ASSERT_TRUE(session.ok());
        EXPECT_EQ(morvane::inputAnalysis().usesFallbackReader, 1);
        EXPECT_EQ(morvane::inputAnalysis().bitsPerPixel, 32);
        for (int n = 0; n < 10; ++n) {
            std::vector<uint8_t> frame = session.frame(n);
            ASSERT_EQ(maxColourDifference(frame, reference[size_t(n)]), 0) << "frame " << n;
            EXPECT_EQ(session.frame(n), frame);  // asked again: the same picture
            EXPECT_EQ(morvane::aviSource().fallbackReader->framesRead(), n + 1);
        }
    }
    morvane::aviSource().fallbackUse = morvane::AviSource::Fallback::kWhenNoDecoder;
}

}  // namespace
}  // namespace kavelo::test
