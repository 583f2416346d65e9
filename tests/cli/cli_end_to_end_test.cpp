// kavelo-convert over the real engine: a generated AVI sample converted to a
// VideoCD stream that ffprobe reads back, the elementary streams kept or
// deleted, a job the engine fails, and Ctrl-C during the video stage.
#include <gtest/gtest.h>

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
    // No program stream; the video written so far stays on disk.
    EXPECT_FALSE(fileExists(dir.file("clip.mpg")));
    EXPECT_TRUE(fileExists(dir.file("clip.m1v")));
}

}  // namespace
}  // namespace kavelo::test
