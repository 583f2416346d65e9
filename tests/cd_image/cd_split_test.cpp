// A film longer than the disc size, split over discs by kavelo-convert.
#include <gtest/gtest.h>

#include "cd_disc_support.h"
#include "disc_support.h"

namespace {

using namespace kavelo::test;

// Three minutes on discs that hold about 70 seconds each: three discs, each
// one read on its own, whose pictures joined are the one-disc image's, and
// whose sound is cut with the pictures: each disc's sound starts and ends
// within one audio frame of its pictures, and no frame is lost or doubled.
TEST(CdDiscSplit, ThreeMinutesOnSeventySecondDiscs) {
    TempDir dir;
    kavelo::clips::Clip film;
    film.picture = "testsrc";
    film.size = "128x96";
    film.seconds = "180";
    film.sampleRate = 44100;
    film.codec = kavelo::clips::mjpegPcm(8);
    ASSERT_EQ(makeClipFile(film, dir.file("film.avi")).exitCode, 0);
    const CommandResult one =
        makeDisc({"--disc", "vcd", "-o", dir.file("one.cue"), dir.file("film.avi")});
    ASSERT_EQ(one.exitCode, 0) << one.output;
    // 70 s at 75 sectors a second, and the first track, pre-gap and margins.
    const CommandResult split = makeDisc(
        {"--disc", "vcd", "--disc-size", "5800", "-o", dir.file("film.cue"), dir.file("film.avi")});
    ASSERT_EQ(split.exitCode, 0) << split.output;
    EXPECT_FALSE(fileExists(dir.file("film.cue")));
    EXPECT_FALSE(fileExists(dir.file("film-4.cue")));

    const double frame = 1152.0 / 44100;
    std::vector<std::string> joined;
    int soundFrames = 0;
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        const std::string name = "film-" + std::to_string(d);
        ASSERT_TRUE(fileExists(dir.file(name + ".cue")));
        EXPECT_LE(checkAllSectors(dir.file(name + ".bin")), 5800u);
        const CommandResult info = runCommand({"vcd-info", "--cue-file", dir.file(name + ".cue")});
        EXPECT_TRUE(contains(info.output, "VCD 2.0 detected")) << info.output;
        EXPECT_FALSE(contains(info.output, "WARN")) << info.output;
        EXPECT_TRUE(contains(info.output, "volume count: 3")) << info.output;
        EXPECT_TRUE(contains(info.output, "volume number: " + std::to_string(d))) << info.output;
        const std::vector<std::string> tracks = extractTracks(dir, name);
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_GT(decodeSound(tracks[0], 2, 44100).size(), 44100u * 2 * 30);
        // A whole program stream: the system header in the first pack after the
        // 30-sector margin, the program end in the last before the 45-sector one,
        // and nothing ffmpeg cannot decode (no sound begun inside a frame).
        const std::string raw = readFile(tracks[0]);
        const size_t sectors = raw.size() / 2352;
        ASSERT_GT(sectors, 76u);
        EXPECT_EQ(raw.substr(30 * 2352 + 24 + 12, 4), std::string("\0\0\1\xBB", 4));
        EXPECT_EQ(raw.substr((sectors - 45) * 2352 - 4 - 4, 4), std::string("\0\0\1\xB9", 4));
        const CommandResult decode =
            runCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", tracks[0], "-f", "null", "-"});
        EXPECT_EQ(decode.output, "");
        const PlaySpan pictures = playSpan(tracks[0], "v"), sound = playSpan(tracks[0], "a");
        EXPECT_NEAR(sound.start, pictures.start, frame) << "disc " << d;
        EXPECT_NEAR(sound.end, pictures.end, frame) << "disc " << d;
        soundFrames += sound.packets;
        const std::vector<std::string> sums = pictureSums(tracks[0]);
        joined.insert(joined.end(), sums.begin(), sums.end());
    }
    const std::string oneDisc = extractTracks(dir, "one").at(0);
    const std::vector<std::string> whole = pictureSums(oneDisc);
    EXPECT_EQ(whole.size(), 4500u);
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(soundFrames, playSpan(oneDisc, "a").packets);
}

}  // namespace
