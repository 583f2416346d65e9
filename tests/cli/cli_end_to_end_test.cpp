// kavelo-convert over the real engine: a generated AVI sample converted to a
// VideoCD stream that ffprobe reads back, the elementary streams kept or
// deleted, a job the engine fails, Ctrl-C during the video stage, the stage
// names (a disc's titles' too), the information report, and AVI files from an
// ffmpeg-made MP4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_run.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

std::string makeSample(const TempDir& dir, const std::string& frames,
                       const std::string& width = "352", const std::string& height = "288") {
    std::string avi = dir.file("clip.avi");
    CommandResult r = runCommand({binDir() + "/make-sample", avi, "--frames", frames, "--width",
                                  width, "--height", height, "--fps", "25"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return avi;
}

TEST(KaveloConvertEndToEnd, VideoCdUnderTheDefaultNameDecodes) {
    struct Case {
        std::vector<std::string> options;
        bool streamsKept;
    };
    const Case cases[] = {{{}, false}, {{"--keep-streams"}, true}};
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = c.options;
        args.push_back(makeSample(dir, "10"));
        ProgramRun r = runProgram(binDir() + "/kavelo-convert", args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("Wrote " + dir.file("clip.mpg")), std::string::npos) << r.output;
        EXPECT_EQ(fileExists(dir.file("clip.m1v")), c.streamsKept);
        EXPECT_EQ(fileExists(dir.file("clip.mp2")), c.streamsKept);
        if (!haveProgram("ffprobe")) continue;
        CommandResult probe =
            runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height",
                        "-of", "csv=p=0", dir.file("clip.mpg")});
        EXPECT_NE(probe.output.find("mpeg1video,352,288"), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("mp2"), std::string::npos) << probe.output;
    }
}

// A picture wider than any MPEG-2 level: the plain MPEG-2 preset refuses it
// before any stage, says why without --verbose, and nothing is written.
TEST(KaveloConvertEndToEnd, PictureTheHeadersCannotHoldIsRefusedWith2) {
    TempDir dir;
    ProgramRun r = runProgram(binDir() + "/kavelo-convert",
                              {"--preset", "mpeg2", makeSample(dir, "3", "2000", "96")});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("kavelo-convert: cannot convert '" + dir.file("clip.avi") + "'"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("a 2000x96 picture is over the High level's 1920x1152"),
              std::string::npos)
        << r.output;
    for (const char* name : {"clip.mpg", "clip.m2v", "clip.mp2"}) {
        EXPECT_FALSE(fileExists(dir.file(name))) << name;
    }
}

// An output that cannot be written is refused before any work, naming the
// file and the reason.
TEST(KaveloConvertEndToEnd, UnwritableOutputSaysWhichFile) {
    TempDir dir;
    const std::string output = dir.file("missing-folder/out.mpg");
    ProgramRun r = runProgram(binDir() + "/kavelo-convert", {makeSample(dir, "3"), output});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("kavelo-convert: cannot write '" + output + "'"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("No such file or directory"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("video:"), std::string::npos) << r.output;
}

// Ctrl-C removes all the job had begun, --keep-streams or not.

TEST(KaveloConvertEndToEnd, CtrlCStopsTheEngineAndExitsWith130) {
    for (bool keep : {false, true}) {
        TempDir dir;
        std::vector<std::string> args{makeSample(dir, "100")};
        if (keep) args.push_back("--keep-streams");
        ProgramRun r = runProgram(binDir() + "/kavelo-convert", args, {}, 1);
        EXPECT_EQ(r.exitCode, 130) << r.output;
        EXPECT_NE(r.output.find("kavelo-convert: cancelled"), std::string::npos) << r.output;
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"clip.avi"}) << r.output;
    }
}

// The names of the stages in the order shown, each once; a stage whose
// percentage falls is shown again.
std::vector<std::string> stagesShown(const std::string& output) {
    std::vector<std::string> stages;
    int last = -1;
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(at, end - at);
        const size_t colon = line.find(':');
        if (line.find("elapsed") != std::string::npos && colon != std::string::npos) {
            const std::string stage = line.substr(0, colon);
            const int percent = std::atoi(line.c_str() + colon + 1);
            if (stages.empty() || stages.back() != stage || percent < last) stages.push_back(stage);
            last = percent;
        }
        at = end + 1;
    }
    return stages;
}

// The engine names its stages: the sound is coded beside the video but
// reports after it; a group of pictures coded again (SuperVCD) or the MPEG-2
// maximum-rate pass is still the video, and the stream scans and the SuperVCD
// scan offsets belong to the one multiplex, whose percentage never falls.
TEST(KaveloConvertEndToEnd, StagesAreNamedInTheirOrder) {
    TempDir dir;
    const std::string avi = makeSample(dir, "30");
    for (const char* preset : {"mpeg1", "vcd", "mpeg2", "svcd", "dvd"}) {
        ProgramRun r = runProgram(binDir() + "/kavelo-convert",
                                  {"-y", "--preset", preset, avi, dir.file("out.mpg")});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(stagesShown(r.output), (std::vector<std::string>{"video", "sound", "multiplex"}))
            << preset << "\n"
            << r.output;
        // Off a terminal: a line per stage pass and per 10 %, not one per percent.
        EXPECT_LT(std::count(r.output.begin(), r.output.end(), '\n'), 100) << r.output;
    }
    // A disc's titles and its authoring are named by the engine the same way.
    ProgramRun disc = runProgram(binDir() + "/kavelo-convert",
                                 {"--disc", "vcd", "-o", dir.file("disc.cue"), avi, avi});
    ASSERT_EQ(disc.exitCode, 0) << disc.output;
    EXPECT_EQ(stagesShown(disc.output),
              (std::vector<std::string>{"title 1/2 video", "title 1/2 sound", "title 1/2 multiplex",
                                        "title 2/2 video", "title 2/2 sound", "title 2/2 multiplex",
                                        "authoring"}))
        << disc.output;
}

TEST(KaveloConvertEndToEnd, InfoPrintsTheAviReportWithLineFeeds) {
    TempDir dir;
    const std::string avi = makeSample(dir, "50");
    ProgramRun r = runProgram(binDir() + "/kavelo-convert", {"--info", avi});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.output, r.out) << "nothing on standard error";
    for (const char* line :
         {"File Type:AVI\n\nVideo Info:\n", "\tWidth:352\n\tHeight:288\n", "\tFrame Rate:25.000\n",
          "\tTotal Frame:50\n", "\tTotal Time:0:00:02\n", "Audio Info:\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
}

// An MP4 (MPEG-4 video, AAC sound) becomes a DivX AVI with MP3 sound, or an
// MJPEG AVI with PCM sound, under the input's name with ".avi".
TEST(KaveloConvertEndToEnd, AviPresetsWriteTheirCodecs) {
    if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
    struct Case {
        const char* preset;
        const char* streams;
    };
    const Case cases[] = {{"divx", "mpeg4\nmp3\n"}, {"avi", "mjpeg\npcm_s16le\n"}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string mp4 = dir.file("film.mp4");
        clips::Clip source;
        source.picture = "testsrc";
        source.size = "160x120";
        source.seconds = "1";
        source.sampleRate = 44100;
        source.codec = {"-c:v", "mpeg4", "-c:a", "aac", "-shortest"};
        CommandResult made = makeClipFile(source, mp4);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        ProgramRun r = runProgram(binDir() + "/kavelo-convert", {"--preset", c.preset, mp4});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(stagesShown(r.output), std::vector<std::string>{"transcode"}) << r.output;
        CommandResult probe =
            runCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                        "csv=p=0", dir.file("film.avi")});
        EXPECT_EQ(probe.output, c.streams) << c.preset;
    }
}

// A file with sound and no video: nothing to make an AVI of.
TEST(KaveloConvertEndToEnd, AviPresetRefusesSoundOnly) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    const std::string wav = dir.file("tone.wav");
    CommandResult made = runCommand(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", wav});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ProgramRun r = runProgram(binDir() + "/kavelo-convert", {"--preset", "divx", wav});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("kavelo-convert: cannot convert '" + wav + "': "), std::string::npos)
        << r.output;
    EXPECT_FALSE(fileExists(dir.file("tone.avi")));
}

// A file with sound and no video becomes an MPEG audio file of the whole sound.
TEST(KaveloConvertEndToEnd, MpegPresetKeepsAllTheSoundOfASoundOnlyFile) {
    if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    for (const char* codec : {"pcm_s16le", "pcm_u8", "adpcm_ima_wav"}) {
        const std::string avi = dir.file(std::string(codec) + ".avi");
        CommandResult made =
            runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", codec, avi});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string mpg = dir.file(std::string(codec) + ".mpg");
        ProgramRun r = runProgram(binDir() + "/kavelo-convert", {"--preset", "vcd", avi, mpg});
        ASSERT_EQ(r.exitCode, 0) << codec << ": " << r.output;
        CommandResult probe = runCommand({"ffprobe", "-v", "error", "-show_entries",
                                          "format=duration", "-of", "csv=p=0", mpg});
        const double seconds = std::atof(probe.output.c_str());
        EXPECT_GE(seconds, 1.99) << codec;  // one Layer II frame of padding at most
        EXPECT_LE(seconds, 2.05) << codec;
    }
}

}  // namespace
}  // namespace kavelo::test
