// make-sample: the stream facts ffprobe reads from its files, and pictures
// that ffmpeg and the engine decode alike.
#include <gtest/gtest.h>

#include "avi_test_util.h"
#include "job/input_analysis.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

// The compact writer with p=0 and nk=1 prints one line of bare values per stream, joined by "|",
// in ffprobe's own field order and not the order asked for: a mono sound stream reads
// pcm_s16le|22050|1|0/0|, with r_frame_rate after the channels.
std::string probe(const std::string& path) {
    return runCommand(
               {"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                "stream=codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_packets",
                "-of", "compact=p=0:nk=1", path})
        .output;
}

TEST(MakeSample, WritesTheRequestedStreams) {
    TempDir dir;
    const std::string tool = binDir() + "/make-sample";
    struct {
        std::vector<std::string> args;
        std::string streams;
    } cases[] = {
        {{"--frames", "5", "--width", "64", "--height", "48", "--fps", "30000/1001", "--audio-rate",
          "22050", "--mono"},
         "rawvideo|64|48|30000/1001|5\npcm_s16le|22050|1|0/0|"},
        {{"--frames", "3", "--no-audio", "--index", "absolute"}, "rawvideo|352|288|25/1|3\n"},
        {{}, "rawvideo|352|288|25/1|100\npcm_s16le|44100|2|0/0|"},
    };
    for (const auto& c : cases) {
        // Each case writes the same s.avi again, so a run must replace what the one before it
        // left.
        std::vector<std::string> argv = {tool, dir.file("s.avi")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(runCommand(argv).exitCode, 0);
        // Only as much output as the expectation holds is compared, so the sound packet count
        // after the last bar stays open. The newline after a picture count closes it: 3 does not
        // match 30.
        EXPECT_EQ(probe(dir.file("s.avi")).substr(0, c.streams.size()), c.streams);
    }
    // A frame count of zero and a call without an output path must both end with a nonzero exit
    // code.
    EXPECT_NE(runCommand({tool, dir.file("x.avi"), "--frames", "0"}).exitCode, 0);
    EXPECT_NE(runCommand({tool}).exitCode, 0);
}

TEST(MakeSample, PicturesDecodeAlikeInFfmpegAndTheEngine) {
    TempDir dir;
    const std::string path = dir.file("s.avi");
    ASSERT_EQ(runCommand({binDir() + "/make-sample", path, "--frames", "4", "--width", "96",
                          "--height", "64"})
                  .exitCode,
              0);
    auto reference = ffmpegFrames(path, dir.path(), 96, 64);
    ASSERT_EQ(reference.size(), 4u);
    SourceSession session(path);
    ASSERT_TRUE(session.ok());
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(maxColourDifference(session.frame(n), reference[size_t(n)]), 0);
    EXPECT_NE(reference[0], reference[3]);  // the content moves
}

}  // namespace
}  // namespace kavelo::test
