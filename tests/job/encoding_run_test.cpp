/*
 * Drives runEncoding with fake stages in place of the real encoders and multiplexer, so what is
 * tested is the work around them: file names, stage order, clean-up and the adjustment of
 * settings. A test loads a preset into the shared jobState(), fills a RunRecord through run(), and
 * then looks at the stage calls, the folder and the values left in encodingRun(). Settings outlive
 * a run, and some runs write corrected values back into them, so a preset has to be applied again
 * before a case that must not see the earlier changes.
 */
#include "job/encoding_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/progress.h"
#include "fake_stages.h"
#include "job/conversion_job.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "temp_dir.h"

using namespace morvane;
using kavelo::test::FakeStages;
using kavelo::test::FakeStagesGuard;
using kavelo::test::TempDir;

namespace {

// The initialiser is positional and depends on the order of JobInfo's members. Both streams are
// present; tests that want only one clear videoPresent or audioPresent afterwards.
JobInfo videoAndAudio(int width = 352, int height = 288, int stereo = 1) {
    return JobInfo{1, 1, width, height, 44100, 16, stereo, 0, 0};
}

class EncodingRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        engineInitialise();
        // The settings are shared by all tests in the process, so each test starts by loading a
        // preset over what the previous one left.
        applyPreset(jobState().settings, kMpeg1, 1);
    }

    int32_t run(const JobInfo& info, const std::string& output, int frames = 25) {
        // Starts from an empty record, so a second run within one test takes nothing over from the
        // first.
        record = RunRecord{};
        record.jobInfo = info;
        std::snprintf(record.outputName, sizeof record.outputName, "%s", output.c_str());
        // lastFrame is inclusive: 25 frames are numbered 0 to 24.
        record.lastFrame = frames - 1;
        return runEncoding(&table, &record);
    }

    // Stages that write their elementary streams, as the real ones do.
    void writeStreams() {
        // The fakes ask encodingRun() for the name at the time they are called, because a run
        // picks its stream names anew.
        fakes.video = [] {
            kavelo::test::writeFile(encodingRun().videoStreamFileName, "video");
            return true;
        };
        fakes.audio = [] {
            kavelo::test::writeFile(encodingRun().audioStreamFileName, "audio");
            return true;
        };
    }

    // fakes is declared before guard, which refers to it. Members are destroyed in reverse order,
    // so the guard goes first, while fakes still exists.
    FakeStages fakes;
    FakeStagesGuard guard{fakes};
    SourceCallTable table{};
    RunRecord record{};
    TempDir dir;
};

}  // namespace

// Every file of the run has a unique name of its own beside the output, with
// the extension its kind of stream has; the output's name and the streams'
// usual names stay free until the run succeeds.
TEST_F(EncodingRunTest, WritesUnderUniqueNamesBesideTheProgramFile) {
    struct {
        int type;
        std::string output, video, audio;
    } const rows[] = {
        {kMpeg1, "film.mpg", ".m1v", ".mp2"},
        {kVideoCd, "film.mpg", ".m1v", ".mp2"},
        {kDvd, "film.mpg", ".m2v", ".mp2"},
        {kMpeg2, "a.b/film", ".m2v", ".mp2"},
    };
    ::mkdir(dir.file("a.b").c_str(), 0755);
    // "a.b/film" is the row with a dot in the folder but none in the file name. The folder's dot
    // must not be taken for the start of an extension.
    for (const auto& row : rows) {
        applyPreset(jobState().settings, row.type, 1);
        std::string names[3];
        // The multiplex stage is the point where all three names are known, so the fake copies
        // them there. It then reports failure, which lets the same run show that the files are
        // removed.
        fakes.multiplex = [&names](int, int) {
            const EncodingRun& r = encodingRun();
            names[0] = r.programFileName, names[1] = r.videoStreamFileName,
            names[2] = r.audioStreamFileName;
            return false;
        };
        run(videoAndAudio(), dir.file(row.output));
        const size_t slash = row.output.rfind('/') + 1;  // 0 without a folder
        const size_t dot = row.output.rfind('.');
        // For "a.b/film" slash is 4 and dot is 1, so there is no extension and the stem is "film".
        // For "film.mpg" slash is 0 and dot is 4, which gives the stem "film" and the extension
        // ".mpg".
        const bool hasExtension = dot != std::string::npos && dot > slash;
        const std::string stem =
            row.output.substr(slash, hasExtension ? dot - slash : std::string::npos);
        const std::string prefix = dir.file(row.output.substr(0, slash)) + "." + stem + ".part-";
        const std::string extensions[3] = {hasExtension ? row.output.substr(dot) : "", row.video,
                                           row.audio};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(names[i].rfind(prefix, 0), 0u) << names[i];
            // Between prefix and extension there are exactly six characters that make the name
            // unique, as in ".film.part-" + six + ".m1v".
            EXPECT_EQ(names[i].size(), prefix.size() + 6 + extensions[i].size()) << names[i];
            EXPECT_FALSE(kavelo::test::fileExists(names[i])) << "removed after the failure";
        }
        // Only the folder made by the test remains: no temporary file, and no output under its
        // final name either.
        EXPECT_EQ(kavelo::test::listFolder(dir.path()), std::vector<std::string>{"a.b"});
    }
}

TEST_F(EncodingRunTest, RunsStagesInOrderAndDeletesStreamsAfterMultiplex) {
    writeStreams();
    const std::string out = dir.file("film.mpg");
    EXPECT_EQ(run(videoAndAudio(), out), kRunSucceeded);
    // The two numbers are the arguments the multiplex stage received, here 1 for each of the two
    // streams.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"video", "audio", "multiplex 1 1"}));
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("film.m1v")));
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("film.mp2")));
}

// A failed multiplex leaves nothing, kept streams or not.
TEST_F(EncodingRunTest, KeepsStreamsOnlyAfterASuccess) {
    writeStreams();
    // Only the video stream is to be kept, so a.m1v must appear beside the program while a.mp2
    // must not. The setting stays on for the second run, whose failure must still leave no b.m1v.
    jobState().settings.keepVideoStream = 1;
    EXPECT_EQ(run(videoAndAudio(), dir.file("a.mpg")), kRunSucceeded);
    EXPECT_EQ(kavelo::test::readFile(dir.file("a.m1v")), "video");
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("a.mp2")));

    fakes.multiplex = [](int, int) { return false; };
    EXPECT_EQ(run(videoAndAudio(), dir.file("b.mpg")), kRunFailed);
    EXPECT_EQ(kavelo::test::listFolder(dir.path()), (std::vector<std::string>{"a.m1v", "a.mpg"}));
}

TEST_F(EncodingRunTest, ALoneStreamIsTheProgramOnlyAfterASuccess) {
    writeStreams();
    JobInfo videoOnly = videoAndAudio();
    videoOnly.audioPresent = 0;
    // With a single stream there is nothing to multiplex: the stage is not called, and the
    // stream's own bytes become v.mpg.
    EXPECT_EQ(run(videoOnly, dir.file("v.mpg")), kRunSucceeded);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"video"}));
    EXPECT_EQ(kavelo::test::readFile(dir.file("v.mpg")), "video");
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("v.m1v")));

    fakes.calls.clear();
    // The fake leaves a partly written stream and then fails. That file must vanish without
    // becoming a.mpg, and v.mpg from the earlier run must stay.
    fakes.audio = [] {
        kavelo::test::writeFile(encodingRun().audioStreamFileName, "partial");
        return false;
    };
    JobInfo audioOnly = videoAndAudio();
    audioOnly.videoPresent = 0;
    EXPECT_EQ(run(audioOnly, dir.file("a.mpg")), kRunFailed);
    EXPECT_EQ(kavelo::test::listFolder(dir.path()), std::vector<std::string>{"v.mpg"});
}

// An output that can never take the program fails the run before any stage.
TEST_F(EncodingRunTest, AnOutputThatCannotBeWrittenFailsBeforeAnyStage) {
    ::mkdir(dir.file("folder.mpg").c_str(), 0755);
    // The first output is an existing folder, the second lies in a folder that does not exist.
    for (const std::string& output : {dir.file("folder.mpg"), dir.file("missing/out.mpg")}) {
        fakes.calls.clear();
        EXPECT_EQ(run(videoAndAudio(), output), kRunFailed) << output;
        EXPECT_TRUE(fakes.calls.empty()) << output;
    }
    EXPECT_EQ(kavelo::test::listFolder(dir.path()), std::vector<std::string>{"folder.mpg"});
}

TEST_F(EncodingRunTest, NothingToEncodeFails) {
    // An empty JobInfo has neither video nor audio present.
    EXPECT_EQ(run(JobInfo{}, dir.file("x.mpg")), kRunFailed);
    EXPECT_TRUE(fakes.calls.empty());
}

TEST_F(EncodingRunTest, OddPictureSizesAreCodedEven) {
    applyPreset(jobState().settings, kMpeg2, 1);
    run(videoAndAudio(721, 577), dir.file("x.mpg"));
    // Odd sizes are rounded down: 721 becomes 720 and 577 becomes 576.
    EXPECT_EQ(encodingRun().horizontalSize, 720);
    EXPECT_EQ(encodingRun().verticalSize, 576);
}

TEST_F(EncodingRunTest, NtscMpeg2AtPalSizeDropsToTwentyFiveFrames) {
    applyPreset(jobState().settings, kMpeg2, 0);
    EXPECT_EQ(run(videoAndAudio(720, 576), dir.file("x.mpg")), kRunSucceeded);
    // Frame rate code 3 stands for 25 frames per second in MPEG video, so the code and the rate
    // must change together.
    EXPECT_EQ(encodingRun().params.frameRateCode, 3);
    EXPECT_DOUBLE_EQ(encodingRun().params.frameRate, 25.0);
    EXPECT_EQ(jobState().settings.frameRateCode, 3);  // saved into the record
}

TEST_F(EncodingRunTest, VideoCdAtVgaFailsTheSettingsCheckWithAReason) {
    // Static so that the lambda can reach it without a capture and still be passed as a plain
    // function. It outlives the test, hence the clear() before use.
    static std::vector<std::string> messages;
    messages.clear();
    setMessageSink([](const char* text) { messages.emplace_back(text); });
    applyPreset(jobState().settings, kVideoCd, 1);
    EXPECT_EQ(run(videoAndAudio(640, 480), dir.file("x.mpg")), kRunFailed);
    // Removes the sink before the checks, so later runs no longer add to the list.
    setMessageSink(nullptr);
    EXPECT_TRUE(fakes.calls.empty());
    // Macroblocks are 16x16: 640x480 gives 40 * 30 = 1200, while 352x288 gives 22 * 18 = 396,
    // exactly the limit. That is why the smaller picture below passes with the same preset.
    EXPECT_EQ(std::vector<std::string>{"The video settings do not suit this input: a 640x480 "
                                       "picture has 1200 macroblocks, over the 396 of MPEG-1 "
                                       "constrained parameters."},
              messages);
    EXPECT_EQ(run(videoAndAudio(352, 288), dir.file("x.mpg")), kRunSucceeded);
}

TEST_F(EncodingRunTest, MonoAudioBitRateIsCapped) {
    applyPreset(jobState().settings, kDvd, 1);
    run(videoAndAudio(720, 576, 0), dir.file("x.mpg"));
    EXPECT_EQ(encodingRun().params.audioMode, 3);
    EXPECT_EQ(encodingRun().params.audioBitRateIndex, 10);
    EXPECT_EQ(jobState().settings.audioBitRateIndex, 10);  // kept until the next preset
    // The capped index was written back into the settings, so without a fresh preset the stereo
    // run would start from 10 instead of 11.
    applyPreset(jobState().settings, kDvd, 1);
    run(videoAndAudio(720, 576, 1), dir.file("x.mpg"));
    EXPECT_EQ(encodingRun().params.audioBitRateIndex, 11);
}

TEST_F(EncodingRunTest, LargePicturesRaiseTheLevel) {
    applyPreset(jobState().settings, kMpeg2, 1);
    jobState().settings.bitRate = 6000000;
    run(videoAndAudio(1920, 1080), dir.file("x.mpg"));
    // MPEG-2 level codes fall as the level rises: 4 is High and 6 is High 1440, so the 1920x1080
    // picture gets the smaller number.
    EXPECT_EQ(encodingRun().params.level, 4);
    applyPreset(jobState().settings, kMpeg2, 1);
    run(videoAndAudio(1280, 720), dir.file("x.mpg"));
    EXPECT_EQ(encodingRun().params.level, 6);
}
