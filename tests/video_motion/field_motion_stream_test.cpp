// Field and dual-prime motion through the whole video stage: an interlaced
// clip coded with frame_pred_frame_dct 0 decodes with ffmpeg to our own
// reconstruction, so vectors, field selects and dual-prime arithmetic agree
// with an independent decoder.
#include <gtest/gtest.h>

#include <string>

#include "../video/clip_source.h"
#include "job/presets.h"
#include "run_command.h"
#include "temp_dir.h"

namespace morvane {
namespace {

using namespace kavelo::test;

struct FieldCase {
    const char* name;
    int32_t m, n;
};

class FieldMotionStreams : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldMotionStreams, DecodeToOurReconstruction) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    const FieldCase& c = GetParam();
    TempDir dir;
    const int32_t frames = 9;
    // Fields 1/50 s apart with fast motion: the two fields of a frame differ.
    const Clip clip = makeClip(
        dir.path(), "testsrc2=s=352x288:r=50,scroll=h=0.012:v=0.004,interlace=scan=tff", frames);
    ASSERT_EQ(clip.frames, frames);
    SettingsRecord r{};
    applyPreset(r, kMpeg2, 1);
    r.M = c.m;
    r.N = c.n;
    r.progressiveFrame = 0;
    r.topFieldFirst = 1;
    for (int t = 0; t < 3; ++t) r.framePredFrameDct[t] = 0;
    const std::string stream = dir.file("f.m2v");
    const EncodeResult result = encodeClip(clip, r, stream);
    ASSERT_TRUE(result.ok);
    std::string log;
    const std::vector<Picture> decoded = decodeStream(stream, clip.width, clip.height, &log);
    EXPECT_EQ(log, "");
    ASSERT_EQ(decoded.size(), static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f) {
        const Picture& own = result.reconstruction.at(f);
        EXPECT_GE(withinOne(decoded[f].y, own.y), 0.99) << f;
        EXPECT_GE(psnr(decoded[f].y, own.y), 40.0) << f;
        EXPECT_GE(psnr(decoded[f].cb, own.cb), 40.0) << f;
        EXPECT_GE(psnr(decoded[f].cr, own.cr), 40.0) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Interlaced, FieldMotionStreams,
                         ::testing::Values(FieldCase{"FieldMotionWithBPictures", 3, 9},
                                           FieldCase{"DualPrime", 1, 9}),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace morvane
