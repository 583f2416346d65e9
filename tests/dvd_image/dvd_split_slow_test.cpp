// A title over 1 GiB: its VOBs split at 1 073 709 056 bytes, and readers
// still find the whole title. Slow: 16 minutes of video at about 9.6 Mbit/s.
#include <gtest/gtest.h>

#include <filesystem>

#include "disc_support.h"
#include "dvd_test_support.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

TEST(DvdSplit, ATitleOverOneGibibyteSplitsItsVobs) {
    const TempDir dir;
    // Noise codes near the preset's maximum rate: 1 GiB after about 900 s. Half
    // a minute of it, repeated by stream copy, is cheap to make.
    constexpr int kRepeats = 32, kSeconds = 30 * kRepeats;
    const std::string piece = dir.file("piece.avi"), clip = dir.file("noise.avi");
    ASSERT_TRUE(makeWithFfmpeg({"-f", "lavfi", "-i",
                                "nullsrc=size=352x288:rate=25,geq=random(1)*255:128:128", "-t",
                                "30", "-c:v", "mjpeg", "-q:v", "31", "-an", piece}));
    ASSERT_TRUE(makeWithFfmpeg(
        {"-stream_loop", std::to_string(kRepeats - 1), "-i", piece, "-c", "copy", clip}));
    const std::string folder = dir.file("disc");
    const CommandResult r = makeDisc({"--disc-size", "dvd9"}, folder, {clip});
    ASSERT_EQ(0, r.exitCode) << r.output;
    std::filesystem::remove(clip);
    const std::string vob1 = folder + "/VIDEO_TS/VTS_01_1.VOB";
    const std::string vob2 = folder + "/VIDEO_TS/VTS_01_2.VOB";
    EXPECT_EQ(1073709056, fileSize(vob1));
    ASSERT_GT(fileSize(vob2), 0);
    EXPECT_EQ(0, fileSize(vob2) % 2048);
    // The second file starts with a pack, where the first one's last pack ends.
    const std::string head = readFile(vob2).substr(0, 4);
    EXPECT_EQ(std::string("\0\0\1\xBA", 4), head);
    const std::vector<Title> titles = listTitles(folder);
    ASSERT_EQ(1u, titles.size());
    EXPECT_NEAR(kSeconds, titles[0].seconds, 0.5);
    const CommandResult tail =
        runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", vob2, "-f", "null", "-"});
    EXPECT_EQ(0, tail.exitCode) << tail.output;
}

}  // namespace
