// The AVIs of "ALL to AVI" and "ALL to DivX" feed the engine's own MPEG job:
// MP4 -> AVI -> DVD must satisfy dvdauthor, MP4 -> DivX -> VideoCD vcdimager.
#include <gtest/gtest.h>

#include "media_check.h"
#include "morvane.h"
#include "progress_recorder.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

enum class Mode { Avi, Divx };

struct Chain {
    const char* name;
    Mode mode;
    int32_t preset;  // videoType of the MPEG job: 1 VideoCD, 4 DVD
};

// Each row pairs a first job with the disc type of the second. The MPEG-4 AVI goes to VideoCD and
// the default AVI to DVD, so both ways of making an AVI are read back once.
const Chain kChains[] = {{"avi_to_dvd", Mode::Avi, 4}, {"divx_to_vcd", Mode::Divx, 1}};

// The timeout is tested first: when waitForEnd gives up, the && stops before back(), which must
// not be called on an empty list. A run that ends with -1 also gives false.
bool waitFor100(ProgressRecorder& recorder) {
    return recorder.waitForEnd(std::chrono::seconds(300)) && recorder.percents().back() == 100;
}

class TranscodeChain : public ::testing::TestWithParam<Chain> {};

TEST_P(TranscodeChain, TheMpegJobTurnsTheAviIntoADiscTheAuthoringToolAccepts) {
    const Chain& chain = GetParam();
    TempDir dir;
    const std::string source = dir.file("source.mp4");
    const std::string avi = dir.file("middle.avi");
    const std::string mpg = dir.file("disc.mpg");
    // Two seconds at makeClip's default 25 frames per second make 50 source frames, the number the
    // frame count at the end is held against.
    ASSERT_TRUE(makeClip(source, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, 2.0));
    MorvaneEngine* engine = NEW_MORVANE();
    ProgressRecorder toAvi;
    const bool started = chain.mode == Mode::Avi
                             ? engine->ConvertToAvi(source.c_str(), avi.c_str(), 0,
                                                    ProgressRecorder::callback, toAvi.userValue())
                             : engine->ConvertToDivx(source.c_str(), avi.c_str(), 0,
                                                     ProgressRecorder::callback, toAvi.userValue());
    // A true result means just that the job has begun. The AVI is complete once the recorder has
    // seen 100, so the MPEG job may not open it before that wait.
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor100(toAvi));
    ProgressRecorder toMpeg;
    // ConvertToMpeg has no argument for the disc type, so the preset has to be set on the engine
    // before the job starts.
    engine->SelectMpegPreset(chain.preset, 1);
    ASSERT_TRUE(engine->ConvertToMpeg(avi.c_str(), mpg.c_str(), 0, ProgressRecorder::callback,
                                      toMpeg.userValue()));
    ASSERT_TRUE(waitFor100(toMpeg));
    engine->Release();
    // The authoring tool's exit code is the verdict, and its output is printed when it refuses the
    // stream.
    if (chain.preset == 4) {
        auto r = runCommand({"dvdauthor", "-o", dir.file("dvd"), "-t", mpg});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    } else {
        auto r = runCommand({"vcdimager", "-t", "vcd2", "-c", dir.file("image.cue"), "-b",
                             dir.file("image.bin"), mpg});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // Every frame of the source reaches the disc (the DivX has B-frames).
    EXPECT_NEAR(double(decodedFrames(mpg)), double(decodedFrames(source)), 1.0);
}

// The row's name becomes the end of the test's name, so it must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Discs, TranscodeChain, ::testing::ValuesIn(kChains),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
