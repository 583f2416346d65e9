// "ALL to DivX" and "ALL to AVI" through the engine facade from each kind of
// source ffmpeg can make: ffprobe must find the promised streams, ffmpeg must
// decode them with the source's duration, frame count and picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "media_check.h"
#include "morvane.h"
#include "progress_recorder.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

struct Source {
    const char* extension;
    std::vector<std::string> ffmpegArgs;
};

// mp4 and mov carry the same codecs, so only the container differs. For mpg, -f vob selects the
// MPEG-2 program stream muxer; the extension alone would give MPEG-1.
const Source kSources[] = {
    {"mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
    {"mov", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
    {"mkv", {"-c:v", "libvpx", "-b:v", "2M", "-c:a", "libopus"}},
    {"wmv", {"-c:v", "wmv2", "-b:v", "3M", "-c:a", "wmav2"}},
    {"mpg", {"-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "ac3", "-f", "vob"}},
    {"avi", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "ac3"}},
};

// One engine call and what its AVI must hold: codec names as ffprobe prints them, and the lowest
// luma PSNR accepted, in dB.
struct Mode {
    const char* name;
    bool divx;
    const char* videoCodec;
    const char* audioCodec;
    double minPsnr;
};

const Mode kModes[] = {
    {"divx", true, "mpeg4", "mp3", 32.0},
    {"avi", false, "mjpeg", "pcm_s16le", 38.0},
};

// True only says that the job began; its outcome reaches the recorder, which the caller waits on.
// Window 0 means no preview.
bool convert(MorvaneEngine* engine, const Mode& mode, const std::string& in, const std::string& out,
             ProgressRecorder& recorder) {
    return mode.divx ? engine->ConvertToDivx(in.c_str(), out.c_str(), 0, ProgressRecorder::callback,
                                             recorder.userValue())
                     : engine->ConvertToAvi(in.c_str(), out.c_str(), 0, ProgressRecorder::callback,
                                            recorder.userValue());
}

class TranscodeFormats : public ::testing::TestWithParam<std::tuple<Source, Mode>> {};

TEST_P(TranscodeFormats, WritesTheModesStreamsWithTheSourcesTimingAndPicture) {
    const auto& [kind, mode] = GetParam();
    TempDir dir;
    const std::string in = dir.file(std::string("source.") + kind.extension);
    const std::string out = dir.file("out.avi");
    ASSERT_TRUE(makeClip(in, kind.ffmpegArgs));
    MorvaneEngine* engine = NEW_MORVANE();
    ProgressRecorder recorder;
    ASSERT_TRUE(convert(engine, mode, in, out, recorder));
    ASSERT_TRUE(recorder.waitForEnd());
    engine->Release();
    // waitForEnd() also answers true for a failed job, whose last report is -1.
    ASSERT_EQ(recorder.percents().back(), 100);

    // The checks below take stream 0 as the picture and stream 1 as the sound, in the AVI and in
    // the source alike.
    const auto streams = probeStreams(out);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].codec, mode.videoCodec);
    if (mode.divx)
        EXPECT_TRUE(streams[0].tag == "DIVX" || streams[0].tag == "DX50") << streams[0].tag;
    else
        EXPECT_EQ(streams[0].tag, "MJPG");
    EXPECT_EQ(streams[1].codec, mode.audioCodec);

    // Both sources and AVIs are constant-rate: a picture lasts frames / rate.
    const auto source = probeStreams(in);
    ASSERT_EQ(source.size(), 2u);
    const double rate = videoRate(in);
    // Both counts are divided by the source's rate: at 25 frames/s the one packet of slack below
    // is 0.04 s, well inside 0.1 s.
    const double sourceVideo = double(source[0].packets) / rate;
    const double video = double(streams[0].packets) / rate;
    const double audio = streams[1].length();
    EXPECT_NEAR(double(streams[0].packets), double(source[0].packets), 1.0);
    EXPECT_NEAR(video, sourceVideo, 0.1);
    EXPECT_NEAR(audio, source[1].length(), 0.1);
    // Picture and sound may end no further apart than in the source, plus 0.1 s: with 2.0 s and
    // 1.9 s there, up to 0.2 s here.
    EXPECT_LE(std::fabs(video - audio), std::fabs(sourceVideo - source[1].length()) + 0.1);
    EXPECT_GE(minPsnrY(out, in), mode.minPsnr);
}

// Six sources by two modes make twelve tests, named like mkv_divx. gtest allows only letters,
// digits and underscores in these names, and no duplicates.
INSTANTIATE_TEST_SUITE_P(AllSources, TranscodeFormats,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kModes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).extension) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
