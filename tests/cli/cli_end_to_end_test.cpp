// kavelo-convert over the real engine: a generated AVI sample converted to a
// VideoCD stream that ffprobe reads back, the elementary streams kept or
// deleted, a job the engine fails, and Ctrl-C during the video stage.
#include <gtest/gtest.h>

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

// VideoCD's constrained parameters refuse 640 x 480 (1200 macroblocks): the job
// fails before any stage and nothing is written.
TEST(KaveloConvertEndToEnd, FailedJobExitsWith1) {
    TempDir dir;
    ProgramRun r = runProgram(binDir() + "/kavelo-convert", {makeSample(dir, "3", "640", "480")});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("kavelo-convert: the conversion failed"), std::string::npos);
    for (const char* name : {"clip.mpg", "clip.m1v", "clip.mp2"}) {
        EXPECT_FALSE(fileExists(dir.file(name))) << name;
    }
}

TEST(KaveloConvertEndToEnd, CtrlCStopsTheEngineAndExitsWith130) {
    TempDir dir;
    std::string avi = makeSample(dir, "100");
    ProgramRun r = runProgram(binDir() + "/kavelo-convert", {avi}, {}, 1);
    EXPECT_EQ(r.exitCode, 130) << r.output;
    EXPECT_NE(r.output.find("kavelo-convert: cancelled"), std::string::npos) << r.output;
    // No program stream; the video written so far stays on disk. The audio
    // stage never had its turn, so nothing of it is left.
    EXPECT_FALSE(fileExists(dir.file("clip.mpg")));
    EXPECT_TRUE(fileExists(dir.file("clip.m1v")));
    EXPECT_FALSE(fileExists(dir.file("clip.mp2")));
}

// The audio stage runs beside the video stage, but its progress reaches the
// host in its own turn: a new stage starts only when the percentage falls, so
// interleaved reports would show more than the five stages (video, audio, the
// two stream scans, the multiplex) or go back to an earlier one.
TEST(KaveloConvertEndToEnd, StagesReachTheHostInTheirOrder) {
    TempDir dir;
    ProgramRun r = runProgram(binDir() + "/kavelo-convert", {makeSample(dir, "60")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<int> stages;
    for (size_t at = 0; (at = r.output.find("stage ", at)) != std::string::npos; at += 6) {
        const int stage = std::atoi(r.output.c_str() + at + 6);
        if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    }
    EXPECT_EQ(stages, (std::vector<int>{1, 2, 3, 4, 5})) << r.output;
}

}  // namespace
}  // namespace kavelo::test
