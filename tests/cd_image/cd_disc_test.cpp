// kavelo-convert --disc vcd|svcd end to end: the images read back by
// independent readers (vcd-info, cd-info, bchunk + ffprobe/ffmpeg, mplayer),
// and every sector's EDC and parity checked.
#include <gtest/gtest.h>

#include <tuple>

#include "cd_disc_support.h"
#include "disc_support.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

// The inputs are made once and shared by the tests of this suite. Each test writes its images into
// the same directory, so image names must differ between tests.
class CdDisc : public ::testing::Test {
protected:
    // The tests tell the titles apart by their pictures, so a.avi shows testsrc and b.avi colour
    // bars. Should both look alike, swapped tracks would go unnoticed.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        // Two short inputs that look and sound unlike each other.
        kavelo::clips::Clip a;
        a.picture = "testsrc";
        a.size = "160x120";
        a.sampleRate = 44100;
        a.codec = kavelo::clips::mjpegPcm(3);
        ASSERT_EQ(makeClipFile(a, dir_->file("a.avi")).exitCode, 0);
        ASSERT_TRUE(makeWithFfmpeg(
            {"-f", "lavfi", "-i", "smptebars=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
             "sine=frequency=880:duration=2", "-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le",
             "-ac", "2", "-ar", "44100", dir_->file("b.avi")}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Held by pointer so that the directory is created in the suite's setup and destroyed in its
    // teardown, not at program exit.
    static TempDir* dir_;
};
TempDir* CdDisc::dir_ = nullptr;

// One disc to make and what the reading programs must say about it. The texts are searched for in
// their output, so they must match those programs' wording exactly.
struct Format {
    const char* disc;
    const char* tv;
    const char* detected;  // vcd-info's words for the format
    const char* cdInfo;
    // At 25 pictures a second, 2 seconds give 50. At 29.97 they give 59.94, which comes out as 60.
    int pictures;  // of each 2-second input
};

TEST_F(CdDisc, EachFormatAndStandardIsReadByTheIndependentReaders) {
    for (const Format& f : {Format{"vcd", "pal", "VCD 2.0 detected", "Video CD", 50},
                            Format{"vcd", "ntsc", "VCD 2.0 detected", "Video CD", 60},
                            Format{"svcd", "pal", "SVCD detected", "Super Video CD", 50},
                            Format{"svcd", "ntsc", "SVCD detected", "Super Video CD", 60}}) {
        SCOPED_TRACE(std::string(f.disc) + " " + f.tv);
        // Gives each combination its own files, such as vcd_pal.cue, so that a failed run cannot
        // pass on the image of an earlier one.
        const std::string name = std::string(f.disc) + "_" + f.tv;
        const std::string cue = dir_->file(name + ".cue");
        const CommandResult made = makeDisc(
            {"--disc", f.disc, "--tv", f.tv, "-o", cue, dir_->file("a.avi"), dir_->file("b.avi")});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string cueText = readFile(cue);
        // The cue sheet names the .bin without its directory, so the pair can be moved together.
        EXPECT_TRUE(contains(cueText, "FILE \"" + name + ".bin\" BINARY")) << cueText;
        // Track 1 holds the disc's own data and each title takes one track after it, so two inputs
        // end at track 03.
        EXPECT_TRUE(contains(cueText, "TRACK 03 MODE2/2352")) << cueText;
        // The sector count is not needed here. Bad sectors fail the test from inside the helper.
        checkAllSectors(dir_->file(name + ".bin"));

        const CommandResult info = runCommand({"vcd-info", "--cue-file", cue});
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_TRUE(contains(info.output, f.detected)) << info.output;
        // vcd-info may recognise a disc and still complain about its structures, so its warnings
        // and errors are looked for separately from its exit code.
        EXPECT_FALSE(contains(info.output, "WARN")) << info.output;
        EXPECT_FALSE(contains(info.output, "ERROR")) << info.output;
        EXPECT_TRUE(contains(info.output, "entries: 2")) << info.output;
        EXPECT_TRUE(contains(info.output, "NOI: 2")) << info.output;
        EXPECT_TRUE(contains(info.output, "CD-ROM TRACKS (1 - 3)")) << info.output;

        const CommandResult cd = runCommand({"cd-info", "--no-device-info", "--cue-file", cue});
        EXPECT_EQ(cd.exitCode, 0);
        EXPECT_TRUE(contains(cd.output, "CD-ROM Track List (1 - 3)")) << cd.output;
        EXPECT_TRUE(contains(cd.output, f.cdInfo)) << cd.output;

        const std::vector<std::string> tracks = extractTracks(*dir_, name);
        // This has to stop the test when it fails, because the loop below indexes both tracks.
        ASSERT_EQ(tracks.size(), 2u);
        for (size_t t = 0; t < 2; ++t) {
            EXPECT_EQ(countFrames(tracks[t]), f.pictures) << t;
            // The samples of both channels are counted together, so they are halved before
            // dividing by the rate: 176400 / 2 / 44100 is 2 seconds. The tolerance leaves room for
            // the sound coder's whole frames.
            EXPECT_NEAR(decodeSound(tracks[t], 2, 44100).size() / 2 / 44100.0, 2.0, 0.1) << t;
            // Track order follows the inputs: each track is most like its own input.
            const std::string input = dir_->file(t == 0 ? "a.avi" : "b.avi");
            const std::string other = dir_->file(t == 0 ? "b.avi" : "a.avi");
            // The track's picture is taken at the inputs' 160x120, since it can only be compared
            // with pictures of the same size.
            const auto picture = lumaFrame(tracks[t], 20, 160, 120);
            // Above 25 dB for its own input and below 15 dB for the other leaves a wide gap
            // between the limits, so swapped tracks fail both checks.
            EXPECT_GT(psnr(picture, lumaFrame(input, 20, 160, 120)), 25.0) << t;
            EXPECT_LT(psnr(picture, lumaFrame(other, 20, 160, 120)), 15.0) << t;
        }
    }
}

TEST_F(CdDisc, MplayerPlaysTheFirstMpegTrackToItsEnd) {
    if (!haveProgram("mplayer")) GTEST_SKIP() << "mplayer missing";
    const std::string cue = dir_->file("play.cue");
    ASSERT_EQ(makeDisc({"--disc", "vcd", "-o", cue, dir_->file("a.avi")}).exitCode, 0);
    // The 2 at the end picks the track, as track 1 is not MPEG. Null outputs and -benchmark let it
    // run without a screen, a sound device or real-time waiting.
    const CommandResult play = runCommand({"mplayer", "-nolirc", "-noconfig", "all", "-vo", "null",
                                           "-ao", "null", "-benchmark", "cue://" + cue + ":2"});
    // The closing message tells reaching the end apart from stopping early.
    EXPECT_TRUE(contains(play.output, "Exiting... (End of file)")) << play.output;
    EXPECT_TRUE(contains(play.output, "VIDEO:  MPEG1")) << play.output;
}

// Odd but valid titles make a disc like any other: one picture, pictures
// without sound, a sound track that holds no samples.
TEST_F(CdDisc, OddTitlesMakeDiscsLikeAnyOther) {
    struct Input {
        const char* name;
        std::vector<std::string> args;
        int pictures;
        // Whether the finished track must hold sound packets. It is false for nosamples.avi too,
        // although that file has a sound stream.
        bool sound;
    };
    const std::string picture = "testsrc=size=160x120:rate=25";
    // At 25 pictures a second, 0.04 seconds is exactly one picture, and one second is 25. The two
    // files without a duration are cut short by -frames:v 1, as their sources would otherwise
    // never end.
    const Input inputs[] = {
        {"one.avi", {"-f", "lavfi", "-i", picture, "-frames:v", "1", "-c:v", "mjpeg"}, 1, false},
        {"onesound.avi",
         {"-f", "lavfi", "-i", picture + ":duration=0.04", "-f", "lavfi", "-i",
          "sine=r=44100:d=0.04", "-c:v", "mjpeg", "-c:a", "pcm_s16le"},
         1,
         true},
        {"silent.avi", {"-f", "lavfi", "-i", picture + ":duration=1", "-c:v", "mjpeg"}, 25, false},
        // ffmpeg stops at the picture before any sound: a sound stream of no samples.
        {"nosamples.avi",
         {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", "sine=r=44100", "-frames:v", "1",
          "-c:v", "mjpeg", "-c:a", "pcm_s16le"},
         1,
         false},
    };
    for (const Input& in : inputs) {
        std::vector<std::string> args = in.args;
        // ffmpeg applies options to the output named after them, so the path has to come last.
        args.push_back(dir_->file(in.name));
        ASSERT_TRUE(makeWithFfmpeg(args)) << in.name;
        for (const char* disc : {"vcd", "svcd"}) {
            SCOPED_TRACE(std::string(in.name) + " " + disc);
            // The input's name is part of the image's, as in odd_vcd_one.avi.cue, so that no two
            // of the eight discs share files.
            const std::string name = std::string("odd_") + disc + "_" + in.name;
            // No --tv is given. The 25 pictures expected of the one-second input mean that the
            // default keeps 25 a second.
            const CommandResult made =
                makeDisc({"--disc", disc, "-o", dir_->file(name + ".cue"), dir_->file(in.name)});
            ASSERT_EQ(made.exitCode, 0) << made.output;
            const CommandResult info =
                runCommand({"vcd-info", "--cue-file", dir_->file(name + ".cue")});
            EXPECT_FALSE(contains(info.output, "WARN")) << info.output;
            const std::vector<std::string> tracks = extractTracks(*dir_, name);
            ASSERT_EQ(tracks.size(), 1u);
            EXPECT_EQ(countFrames(tracks[0]), in.pictures);
            // Compares presence only: a title without samples must give a track with no sound
            // packets at all, not a silent stream.
            EXPECT_EQ(playSpan(tracks[0], "a").packets > 0, in.sound);
        }
    }
}

// Film (96 pictures at 23.976) on an NTSC SuperVCD keeps its pictures with
// pulldown flags and plays for the time shown at 29.97 (4.004 s): the play
// item's time and the half-second scan points count the fields shown.
TEST_F(CdDisc, FilmOnAnNtscSuperVcdLastsTheTimeShown) {
    // 4.004 seconds at 24000/1001 are exactly 96 pictures. Pulldown shows 4 pictures as 5 frames,
    // so 120 frames are shown, and at 29.97 these again last 4.004 seconds.
    kavelo::clips::Clip film;
    film.size = "160x120";
    film.rate = "24000/1001";
    film.seconds = "4.004";
    film.sampleRate = 44100;
    film.codec = kavelo::clips::mjpegPcm(3);
    ASSERT_EQ(makeClipFile(film, dir_->file("film.avi")).exitCode, 0);
    const std::string cue = dir_->file("film.cue");
    const CommandResult made =
        makeDisc({"--disc", "svcd", "--tv", "ntsc", "-o", cue, dir_->file("film.avi")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const CommandResult info = runCommand({"vcd-info", "--cue-file", cue});
    EXPECT_FALSE(contains(info.output, "WARN")) << info.output;
    // The time is in fifteenths of a second: 4.004 x 15 is 60.06, hence 60. Counting the 96 coded
    // pictures at 29.97 would give only 3.2 seconds, or 48.
    EXPECT_TRUE(contains(info.output, "playtime: 60/15s")) << info.output;
    // Scan points are half a second apart, so the last one within 4.004 seconds is at 4.0. One at
    // 4.5 would lie beyond the end of the title.
    EXPECT_TRUE(contains(info.output, "(real time: 00:00:04.0)")) << info.output;
    EXPECT_FALSE(contains(info.output, "(real time: 00:00:04.5)")) << info.output;
    const std::vector<std::string> tracks = extractTracks(*dir_, "film");
    ASSERT_EQ(tracks.size(), 1u);
    // The repeats exist only as flags, so 96 pictures are decoded and not 120.
    EXPECT_EQ(countFrames(tracks[0]), 96);
    EXPECT_NEAR(decodeSound(tracks[0], 2, 44100).size() / 2 / 44100.0, 4.0, 0.1);
}

// Refused before any title is coded: the rate is the preset's, so one GOP's
// sectors are known (a VideoCD of 575 sectors holds one).
TEST_F(CdDisc, ADiscTooSmallForOneGopIsRefusedAndLeavesNothing) {
    const std::string cue = dir_->file("small.cue");
    // Each row has the disc kind, a sector count below that kind's minimum, and the minimum the
    // message must state. The two kinds differ because their presets have different rates.
    for (const auto& [kind, sectors, least] :
         {std::tuple{"vcd", "530", "a VideoCD needs at least 571"},
          std::tuple{"svcd", "1", "a SuperVCD needs at least 609"}}) {
        const CommandResult r =
            makeDisc({"--disc", kind, "--disc-size", sectors, "-o", cue, dir_->file("a.avi")});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(
            contains(r.output, std::string(sectors) + " sectors cannot hold a track: " + least))
            << r.output;
        // Both names are checked, since a cue sheet or an image left behind could be taken for a
        // finished disc.
        EXPECT_FALSE(fileExists(cue));
        EXPECT_FALSE(fileExists(dir_->file("small.bin")));
    }
    // An unknown size in minutes ends with the same exit code as a disc that is too small.
    const CommandResult bad =
        makeDisc({"--disc", "svcd", "--disc-size", "90min", "-o", cue, dir_->file("a.avi")});
    EXPECT_EQ(bad.exitCode, 2) << bad.output;
}

}  // namespace
