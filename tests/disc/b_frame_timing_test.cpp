// Sources whose pictures leave their decoder later than their place in the
// file: an edit-listed QuickTime file with B-frames ("ALL to DivX", "ALL to
// AVI") and AVIs that hold B-frames in decoding order (VideoCD, SuperVCD).
// Checked frame by frame with ffmpeg as the independent decoder: output picture
// n is source picture n (closer to it than to n-1 and n+1), no picture is lost,
// and the burst sounds as far from the flash as in ffmpeg's own conversion of
// the same file (within 10 ms).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disc_support.h"
#include "media_checks.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

struct Source {
    const char* file;
    const char* rate;  // as ffmpeg takes it
    int flash;         // the white picture, about 1 s in; the burst starts with it
    std::vector<std::string> codec;
};

const Source kEditListMov{"editlist.mov",
                          "24000/1001",
                          24,
                          {"-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-bf", "3",
                           "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mov"}};
const Source kXvidAvi{
    "xvid.avi",
    "30000/1001",
    30,
    {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-q:v", "3", "-c:a", "libmp3lame"}};
// Two pictures of decoder delay (B-pyramid), and sound read as it is stored.
const Source kH264Avi{"h264.avi",
                      "30000/1001",
                      30,
                      {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-pix_fmt", "yuv420p",
                       "-c:a", "pcm_s16le"}};

struct TimingCase {
    const char* name;
    const Source* source;
    const char* preset;
    const char* tv;
    const char* peerFile;
    std::vector<std::string> peer;  // ffmpeg's options for its own conversion
};

const std::vector<TimingCase>& timingCases() {
    static const std::vector<TimingCase> all{
        {"MovToDivx",
         &kEditListMov,
         "divx",
         "pal",
         "peer.avi",
         {"-c:v", "mpeg4", "-vtag", "DIVX", "-bf", "2", "-q:v", "3", "-c:a", "libmp3lame"}},
        {"MovToAvi",
         &kEditListMov,
         "avi",
         "pal",
         "peer.avi",
         {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"}},
        {"XvidToVcd", &kXvidAvi, "vcd", "ntsc", "peer.mpg", {"-target", "ntsc-vcd"}},
        {"XvidToSvcd", &kXvidAvi, "svcd", "ntsc", "peer.mpg", {"-target", "ntsc-svcd"}},
        {"H264AviToVcd", &kH264Avi, "vcd", "ntsc", "peer.mpg", {"-target", "ntsc-vcd"}},
    };
    return all;
}

// A moving test picture (each differs from its neighbours) with one white
// picture, and silence with a 0.1 s 1 kHz burst that starts with it.
bool makeSource(const Source& s, const std::string& path) {
    const std::string at = "(" + std::to_string(s.flash) + "/(" + s.rate + "))";
    std::vector<std::string> args = {
        "-f",
        "lavfi",
        "-i",
        std::string("testsrc2=size=320x240:duration=3:rate=") + s.rate +
            ",drawbox=c=white:t=fill:enable='eq(n," + std::to_string(s.flash) + ")'",
        "-f",
        "lavfi",
        "-i",
        "aevalsrc='if(between(t," + at + "," + at + "+0.1),0.8*sin(2*PI*1000*t),0)':s=48000:d=3"};
    args.insert(args.end(), s.codec.begin(), s.codec.end());
    args.push_back(path);
    return makeWithFfmpeg(args);
}

double burstAfterFlash(const std::string& file) { return burstTime(file) - flashTime(file); }

class BFrameTiming : public testing::TestWithParam<size_t> {};

TEST_P(BFrameTiming, EveryPictureInItsPlaceAndTheSoundWithIt) {
    const TimingCase& c = timingCases()[GetParam()];
    TempDir dir;
    const std::string in = dir.file(c.source->file);
    const std::string ours = dir.file(std::string("ours") + std::strrchr(c.peerFile, '.'));
    ASSERT_TRUE(makeSource(*c.source, in));
    const CommandResult run = convert(c.preset, c.tv, in, ours);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The sound is shorter by what it played before the first picture: no warning for that.
    EXPECT_EQ(run.output.find("Could not get audio data"), std::string::npos) << run.output;
    EXPECT_EQ(misplacedPictures(ours, in), "");

    std::vector<std::string> peer = {"-i", in};
    peer.insert(peer.end(), c.peer.begin(), c.peer.end());
    peer.push_back(dir.file(c.peerFile));
    ASSERT_TRUE(makeWithFfmpeg(peer));
    EXPECT_NEAR(burstAfterFlash(ours), burstAfterFlash(dir.file(c.peerFile)), 0.010);
}

INSTANTIATE_TEST_SUITE_P(Sources, BFrameTiming, testing::Range<size_t>(0, timingCases().size()),
                         [](const auto& info) { return timingCases()[info.param].name; });

}  // namespace
}  // namespace kavelo::test
