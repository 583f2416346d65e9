// Every preset codes a clip with detail and motion into a stream that ffmpeg
// decodes without error, picture for picture, close to the source and very
// close to our own reconstruction.
#include <gtest/gtest.h>

#include <string>

#include "clip_source.h"
#include "job/presets.h"
#include "run_command.h"
#include "temp_dir.h"

namespace morvane {
namespace {

using namespace kavelo::test;

// Runs each preset in both television standards through a full encode and decode, with the
// preset's own picture structure and rate control left as they are. A case supplies preset,
// standard and picture size; movingGraph turns size and standard into an ffmpeg source, and the
// decoded pictures are measured against both the source and the encoder's reconstruction. The
// worst picture decides, so one bad frame cannot hide behind a good average.
struct PresetCase {
    const char* name;
    int32_t type, tvStandard, width, height;
};

// A pan over detailed test pictures with moving parts and a little noise.
std::string movingGraph(int32_t width, int32_t height, bool pal) {
    // The size goes into the source itself, where makeClip expects it. The scroll speeds are
    // fractions of the picture per frame: 0.004 x 352 is about 1.4 pixels. The noise changes from
    // frame to frame, so prediction never fits exactly.
    return "testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height) +
           ":r=" + (pal ? "25" : "30000/1001") + ",scroll=h=0.004:v=0.002,noise=alls=3:allf=t";
}

class PresetStreams : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetStreams, DecodeCleanlyWithTheRightQuality) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    const PresetCase& c = GetParam();
    TempDir dir;
    const int32_t frames = 20;
    // tvStandard picks the frame rate here and the preset variant below; both must come from the
    // same value or the clip would not fit the settings.
    const Clip clip =
        makeClip(dir.path(), movingGraph(c.width, c.height, c.tvStandard != 0), frames);
    ASSERT_EQ(clip.frames, frames);
    SettingsRecord r{};
    applyPreset(r, c.type, c.tvStandard);
    const std::string stream = dir.file(c.type >= 2 ? "p.m2v" : "p.m1v");
    const EncodeResult result = encodeClip(clip, r, stream);
    ASSERT_TRUE(result.ok);
    std::string log;
    const std::vector<Picture> decoded = decodeStream(stream, c.width, c.height, &log);
    EXPECT_EQ(log, "");
    ASSERT_EQ(decoded.size(), static_cast<size_t>(frames));
    const size_t lumaSize = static_cast<size_t>(c.width) * c.height;
    // 99 is only a starting ceiling above the limits tested below; each frame can lower it.
    double worstSource = 99, worstOwn = 99;
    for (int32_t f = 0; f < frames; ++f) {
        const std::vector<uint8_t> source(clip.luma.begin() + f * lumaSize,
                                          clip.luma.begin() + (f + 1) * lumaSize);
        worstSource = std::min(worstSource, psnr(decoded[f].y, source));
        // The reconstruction is keyed by display index and ffmpeg outputs pictures in display
        // order, so f names the same picture in both. Errors here can build up through predicted
        // pictures, which intra-only streams cannot show.
        worstOwn = std::min(worstOwn, psnr(decoded[f].y, result.reconstruction.at(f).y));
        // Chroma is compared with the reconstruction only, because the clip keeps just the luma of
        // its source.
        EXPECT_GE(psnr(decoded[f].cb, result.reconstruction.at(f).cb), 40.0) << f;
    }
    EXPECT_GE(worstSource, 30.0);
    EXPECT_GE(worstOwn, 40.0);
    // Stores the measured value in the test report, so a slow loss of quality can be seen before
    // the limit is reached.
    RecordProperty("worst_psnr_source", std::to_string(worstSource));
}

INSTANTIATE_TEST_SUITE_P(AllTen, PresetStreams,
                         ::testing::Values(PresetCase{"Mpeg1Pal", kMpeg1, 1, 352, 288},
                                           PresetCase{"Mpeg1Ntsc", kMpeg1, 0, 352, 240},
                                           PresetCase{"VideoCdPal", kVideoCd, 1, 352, 288},
                                           PresetCase{"VideoCdNtsc", kVideoCd, 0, 352, 240},
                                           PresetCase{"Mpeg2Pal", kMpeg2, 1, 720, 576},
                                           PresetCase{"Mpeg2Ntsc", kMpeg2, 0, 720, 480},
                                           PresetCase{"SuperVcdPal", kSuperVcd, 1, 480, 576},
                                           PresetCase{"SuperVcdNtsc", kSuperVcd, 0, 480, 480},
                                           PresetCase{"DvdPal", kDvd, 1, 720, 576},
                                           PresetCase{"DvdNtsc", kDvd, 0, 720, 480}),
                         [](const ::testing::TestParamInfo<PresetCase>& info) {
                             // The name becomes the last part of the test name, so it must be
                             // unique and free of spaces and punctuation.
                             return info.param.name;
                         });

}  // namespace
}  // namespace morvane
