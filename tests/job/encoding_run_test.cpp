#include "job/encoding_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_stages.h"
#include "job/conversion_job.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "job/progress.h"
#include "temp_dir.h"

using namespace morvane;
using kavelo::test::FakeStages;
using kavelo::test::FakeStagesGuard;
using kavelo::test::TempDir;

namespace {

JobInfo videoAndAudio(int width = 352, int height = 288, int stereo = 1) {
    return JobInfo{1, 1, width, height, 44100, 16, stereo, 0, 0};
}

class EncodingRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        engineInitialise();
        applyPreset(jobState().settings, kMpeg1, 1);
    }

    int32_t run(const JobInfo& info, const std::string& output, int frames = 25) {
        record = RunRecord{};
        record.jobInfo = info;
        std::snprintf(record.outputName, sizeof record.outputName, "%s", output.c_str());
        record.lastFrame = frames - 1;
        return runEncoding(&table, &record);
    }

    // Stages that write their elementary streams, as the real ones do.
    void writeStreams() {
        fakes.video = [] {
            kavelo::test::writeFile(encodingRun().videoStreamFileName, "video");
            return true;
        };
        fakes.audio = [] {
            kavelo::test::writeFile(encodingRun().audioStreamFileName, "audio");
            return true;
        };
    }

    FakeStages fakes;
    FakeStagesGuard guard{fakes};
    SourceCallTable table{};
    RunRecord record{};
    TempDir dir;
};

}  // namespace

TEST_F(EncodingRunTest, NamesStreamsAfterTheProgramFile) {
    struct {
        int type;
        std::string output, video, audio;
    } const rows[] = {
        {kMpeg1, "/out/film.mpg", "/out/film.m1v", "/out/film.mp2"},
        {kVideoCd, "/out/film.mpg", "/out/film.m1v", "/out/film.mp2"},
        {kDvd, "/out/film.mpg", "/out/film.m2v", "/out/film.mp2"},
        {kMpeg2, "/out/film", "/out/film.m2v", "/out/film.mp2"},
        {kMpeg1, "", "temp.m1v", "temp.mp2"},
        {kMpeg1, "/out/a.b/film", "/out/a.b/film.m1v", "/out/a.b/film.mp2"},
    };
    for (const auto& row : rows) {
        applyPreset(jobState().settings, row.type, 1);
        fakes.multiplex = [](int, int) { return false; };  // keep the names, skip deletes
        run(videoAndAudio(), row.output);
        EXPECT_STREQ(encodingRun().programFileName,
                     row.output.empty() ? "temp.mpg" : row.output.c_str());
        EXPECT_EQ(encodingRun().videoStreamFileName, row.video);
        EXPECT_EQ(encodingRun().audioStreamFileName, row.audio);
    }
}

TEST_F(EncodingRunTest, RunsStagesInOrderAndDeletesStreamsAfterMultiplex) {
    writeStreams();
    const std::string out = dir.file("film.mpg");
    EXPECT_EQ(run(videoAndAudio(), out), kRunSucceeded);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"video", "audio", "multiplex 1 1"}));
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("film.m1v")));
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("film.mp2")));
}

TEST_F(EncodingRunTest, KeepsStreamsWhenAskedOrAfterAFailedMultiplex) {
    writeStreams();
    jobState().settings.keepVideoStream = 1;
    EXPECT_EQ(run(videoAndAudio(), dir.file("a.mpg")), kRunSucceeded);
    EXPECT_TRUE(kavelo::test::fileExists(dir.file("a.m1v")));
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("a.mp2")));

    jobState().settings.keepVideoStream = 0;
    fakes.multiplex = [](int, int) { return false; };
    EXPECT_EQ(run(videoAndAudio(), dir.file("b.mpg")), kRunFailed);
    EXPECT_TRUE(kavelo::test::fileExists(dir.file("b.m1v")));
    EXPECT_TRUE(kavelo::test::fileExists(dir.file("b.mp2")));
}

TEST_F(EncodingRunTest, MovesALoneStreamEvenAfterAFailure) {
    writeStreams();
    JobInfo videoOnly = videoAndAudio();
    videoOnly.audioPresent = 0;
    EXPECT_EQ(run(videoOnly, dir.file("v.mpg")), kRunSucceeded);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"video"}));
    EXPECT_EQ(kavelo::test::readFile(dir.file("v.mpg")), "video");
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("v.m1v")));

    fakes.calls.clear();
    fakes.audio = [] {
        kavelo::test::writeFile(encodingRun().audioStreamFileName, "partial");
        return false;
    };
    JobInfo audioOnly = videoAndAudio();
    audioOnly.videoPresent = 0;
    EXPECT_EQ(run(audioOnly, dir.file("a.mpg")), kRunFailed);
    EXPECT_EQ(kavelo::test::readFile(dir.file("a.mpg")), "partial");
}

TEST_F(EncodingRunTest, NothingToEncodeFails) {
    EXPECT_EQ(run(JobInfo{}, dir.file("x.mpg")), kRunFailed);
    EXPECT_TRUE(fakes.calls.empty());
}

TEST_F(EncodingRunTest, OddPictureSizesAreCodedEven) {
    applyPreset(jobState().settings, kMpeg2, 1);
    run(videoAndAudio(721, 577), dir.file("x.mpg"));
    EXPECT_EQ(encodingRun().horizontalSize, 720);
    EXPECT_EQ(encodingRun().verticalSize, 576);
}

TEST_F(EncodingRunTest, NtscMpeg2AtPalSizeDropsToTwentyFiveFrames) {
    applyPreset(jobState().settings, kMpeg2, 0);
    EXPECT_EQ(run(videoAndAudio(720, 576), dir.file("x.mpg")), kRunSucceeded);
    EXPECT_EQ(encodingRun().params.frameRateCode, 3);
    EXPECT_DOUBLE_EQ(encodingRun().params.frameRate, 25.0);
    EXPECT_EQ(jobState().settings.frameRateCode, 3);  // saved into the record
}

TEST_F(EncodingRunTest, VideoCdAtVgaFailsTheSettingsCheckWithAReason) {
    static std::vector<std::string> messages;
    messages.clear();
    setMessageSink([](const char* text) { messages.emplace_back(text); });
    applyPreset(jobState().settings, kVideoCd, 1);
    EXPECT_EQ(run(videoAndAudio(640, 480), dir.file("x.mpg")), kRunFailed);
    setMessageSink(nullptr);
    EXPECT_TRUE(fakes.calls.empty());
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
    applyPreset(jobState().settings, kDvd, 1);
    run(videoAndAudio(720, 576, 1), dir.file("x.mpg"));
    EXPECT_EQ(encodingRun().params.audioBitRateIndex, 11);
}

TEST_F(EncodingRunTest, LargePicturesRaiseTheLevel) {
    applyPreset(jobState().settings, kMpeg2, 1);
    jobState().settings.bitRate = 6000000;
    run(videoAndAudio(1920, 1080), dir.file("x.mpg"));
    EXPECT_EQ(encodingRun().params.level, 4);
    applyPreset(jobState().settings, kMpeg2, 1);
    run(videoAndAudio(1280, 720), dir.file("x.mpg"));
    EXPECT_EQ(encodingRun().params.level, 6);
}
