/*
 * Runs conversions through startConversion with fake stages and checks the exact list of
 * percentages the host callback receives. The fixture writes an input analysis by hand, installs
 * the fakes and points a global at its Host, which records each value and can answer false to stop
 * the job. The job runs on a worker thread, so tests wait for it before judging the result. The
 * last tests destroy an AviConvertObject during a job to see how shutdown treats a busy worker.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "base/progress.h"
#include "fake_stages.h"
#include "job/avi_convert.h"
#include "job/conversion_job.h"
#include "job/encoding_run.h"
#include "job/input_analysis.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "temp_dir.h"

using namespace morvane;
using kavelo::test::FakeStages;
using kavelo::test::FakeStagesGuard;

namespace {

// What the host sees, and how it answers.
struct Host {
    // Guards values and refuseAt, since the callback can run on the worker while the test thread
    // reads.
    std::mutex mutex;
    std::vector<int> values;
    // -2 means refuse nothing. -1 could not serve, because it is a value the host really receives
    // on failure.
    int refuseAt = -2;  // answer false when this value arrives (once)

    // The value is stored before it is judged, so a refused percentage is still the last one in
    // the list. Resetting refuseAt limits the refusal to one call.
    bool answer(int32_t percent) {
        std::lock_guard<std::mutex> lock(mutex);
        values.push_back(percent);
        if (percent != refuseAt) return true;
        refuseAt = -2;
        return false;
    }
};

// The callback carries no object of its own, so it finds the current test's Host here; SetUp
// points it there before any conversion starts.
Host* gHost = nullptr;
bool hostCallback(int32_t percent, int32_t) { return gHost->answer(percent); }

// A stage that reports 0..100 and stops when cancelled.
bool reportingStage() {
    // Cancellation is polled before each report, so a refusal at 50 is noticed at p = 51 and 51 is
    // never reported.
    for (int p = 0; p <= 100; ++p) {
        if (cancelRequested()) return false;
        reportProgress("stage", p);
    }
    // Catches a cancellation raised by the last report, after which the loop polls no more.
    return !cancelRequested();
}

class ProgressProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        engineInitialise();
        fakeAnalysis();
        fakes.video = fakes.audio = reportingStage;
        fakes.multiplex = [](int, int) { return reportingStage(); };
        gHost = &host;
    }

    // What SetInputFile would leave for a 25-frame 352 x 288 stereo input.
    static void fakeAnalysis() {
        InputAnalysis& a = inputAnalysis();
        a.analysed = a.videoUsable = a.audioUsable = a.audioDecodable = 1;
        a.streamSampleRate = 44100;
        // One frame lasts 1/25 s: 44100 / 25 = 1764 samples, times 2 channels of 2 bytes = 7056
        // bytes. Keep these in step with the rates, channels and sample size set below.
        a.samplesPerFrame = 1764;
        a.bytesPerFrame = 7056;
        a.width = 352;
        a.height = 288;
        a.firstFrame = 0;
        // Inclusive, so frames 0 to 24 make 25.
        a.lastFrame = 24;
        a.frameRateFactor = 1.0;
        a.videoRate = 25;
        a.videoScale = 1;
        a.channels = 2;
        a.sourceSampleRate = 44100;
        a.upsamplingRatio = 1;
        a.bitsPerSample = 16;
        // Static, so the directory outlives each fixture and all tests share one output path.
        static kavelo::test::TempDir outputs;
        std::snprintf(a.outputName, sizeof a.outputName, "%s", outputs.file("out.mpg").c_str());
        std::remove(a.outputName);  // each test starts without an earlier test's output
    }

    // Returns everything the host has gathered so far, not just this run's values; a test that
    // converts twice must clear host.values in between.
    std::vector<int> convert(ProgressCallback callback = hostCallback) {
        EXPECT_TRUE(startConversion(0, callback, 0));
        EXPECT_TRUE(waitForWorker(10000));
        std::lock_guard<std::mutex> lock(host.mutex);
        return host.values;
    }

    FakeStages fakes;
    // Must follow fakes, whose address it keeps. Members are destroyed in reverse, so the old
    // stage table is back before the fakes go.
    FakeStagesGuard guard{fakes};
    Host host;
};

// reportingStage also reports 100, but the host sees each stage end at 99, as 100 is kept for the
// finished job. Three stages give 300 values.
std::vector<int> stagePercents(int stages) {
    std::vector<int> v;
    for (int s = 0; s < stages; ++s)
        for (int p = 0; p <= 99; ++p) v.push_back(p);
    return v;
}

// A run that succeeds gives the host a last chance to stop it (99 again)
// before the output takes its name, then reports 100.
std::vector<int> successAfter(std::vector<int> values) {
    values.push_back(99);
    values.push_back(100);
    return values;
}

}  // namespace

TEST_F(ProgressProtocol, SuccessReportsEachStageThenOneHundredOnce) {
    EXPECT_EQ(convert(), successAfter(stagePercents(3)));
    EXPECT_EQ(fakes.closes.load(), 1);
}

// Only the first stage's reports and one -1 arrive: the failed audio stage skips multiplexing, and
// the closing 99 and 100 are left out.
TEST_F(ProgressProtocol, FailureReportsMinusOneOnce) {
    fakes.audio = [] { return false; };
    std::vector<int> expected = stagePercents(1);
    expected.push_back(-1);
    EXPECT_EQ(convert(), expected);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"video", "audio"}));
}

// 0 to 50 makes 51 values. Unlike a failure, a stop asked for by the host is not answered with -1.
TEST_F(ProgressProtocol, CancellationEndsWithoutAnotherCall) {
    host.refuseAt = 50;
    const std::vector<int> values = convert();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 50);
    EXPECT_EQ(values.size(), 51u);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"video"}));
}

TEST_F(ProgressProtocol, FalseAtTheFirstCallEndsTheJob) {
    host.refuseAt = 0;
    EXPECT_EQ(convert(), (std::vector<int>{0}));
}

// Inside a stage -1 is just a forwarded value; the stage's return value decides whether the job
// goes on.
TEST_F(ProgressProtocol, MinusOneDuringAStageIsForwardedAndTheJobGoesOn) {
    fakes.video = [] {
        reportProgress("frame", 0);
        reportProgress("frame", -1);
        return true;
    };
    fakes.audio = [] { return true; };
    fakes.multiplex = [](int, int) { return true; };
    EXPECT_EQ(convert(), successAfter({0, -1}));
}

TEST_F(ProgressProtocol, CancellationOutsideTheStagesIsIgnored) {
    EXPECT_FALSE(requestCancellation());  // before the stages run
    host.refuseAt = 100;                  // and a false answer to the final report
    EXPECT_EQ(convert(), successAfter(stagePercents(3)));
    // The job has ended, so again there is nothing to cancel.
    EXPECT_FALSE(requestCancellation());
}

TEST_F(ProgressProtocol, NullCallbackRunsSilently) {
    EXPECT_TRUE(startConversion(0, nullptr, 0));
    EXPECT_TRUE(waitForWorker(10000));
    EXPECT_EQ(fakes.calls.size(), 3u);
    EXPECT_TRUE(encodingRun().success);
}

TEST_F(ProgressProtocol, SecondStartConvertsTheSameInputAgain) {
    convert();
    host.values.clear();
    fakes.calls.clear();
    EXPECT_EQ(convert(), successAfter(stagePercents(3)));
}

// A false answer to the last chance stops the run: no output, no final call.
TEST_F(ProgressProtocol, AStopAtTheLastChanceLeavesNoOutput) {
    fakes.multiplex = [](int, int) {
        kavelo::test::writeFile(encodingRun().programFileName, "program");
        return true;
    };
    // The refusal must meet the closing 99. The first two stages are therefore made silent, since
    // a 99 from one of them would use up the single refusal earlier.
    host.refuseAt = 99;
    fakes.video = fakes.audio = [] { return true; };
    EXPECT_EQ(convert(), std::vector<int>{99});
    EXPECT_FALSE(kavelo::test::fileExists(inputAnalysis().outputName));
}

// Each stage is announced before its first report, and within a stage the
// host never sees the percentage fall, however many passes the stage makes.
TEST_F(ProgressProtocol, StagesAreAnnouncedAndTheirPercentagesNeverFall) {
    // Static, so the sink below can use it without a capture; cleared because it outlives a test
    // run.
    static std::vector<std::string> log;
    log.clear();
    setStageSink(
        [](int32_t stage, const char* name, void*) {
            if (stage != kStageFile) log.push_back(name);
        },
        nullptr);
    // The second pass drops back to 0 and 60, which reach the host as 99: 0, 60, 99, 99, 99, 99.
    fakes.video = [] {
        for (int pass = 0; pass < 2; ++pass)
            for (int p : {0, 60, 99}) reportProgress("pass", p);
        return true;
    };
    fakes.audio = [] { return true; };
    fakes.multiplex = [](int, int) {
        // Each pass is scaled into its half of the stage. In 0 to 50, 99 becomes 49.5 and is cut
        // to 49; in 50 to 100, 50 becomes 75 and 99 becomes 99. The first 0 passes despite the
        // earlier 99s because the floor is kept per stage.
        setProgressSpan(0, 50);
        for (int p : {0, 50, 99}) reportProgress("scan", p);
        setProgressSpan(50, 100);
        for (int p : {0, 50, 99}) reportProgress("mux", p);
        return true;
    };
    EXPECT_EQ(convert(), successAfter({0, 60, 99, 99, 99, 99, 0, 25, 49, 50, 75, 99}));
    EXPECT_EQ(log, (std::vector<std::string>{"video", "sound", "multiplex"}));
    // The sink is not part of the fixture, so it must be removed by hand or later tests would go
    // on writing to log.
    setStageSink(nullptr, nullptr);
}

TEST_F(ProgressProtocol, SourceThatWillNotReopenStartsNothing) {
    fakes.sourceOpens = false;
    EXPECT_FALSE(startConversion(0, hostCallback, 0));
    EXPECT_TRUE(host.values.empty());
}

TEST_F(ProgressProtocol, OutputFrameCountCoversTheSourceDurationAtThePresetRate) {
    // Ten frames at 20 frames/s last 0.5 s: 15 pictures at 29.97 (14.985 rounded
    // up), 13 at 25 (12.5 rounded up).
    struct {
        int32_t tv, lastFrame;
    } cases[] = {{0, 14}, {1, 12}};
    // Frame numbers start at 0, so 15 pictures end at 14 and 13 end at 12.
    for (const auto& c : cases) {
        selectPreset(kMpeg1, c.tv);
        inputAnalysis().videoRate = 20;
        inputAnalysis().videoScale = 1;
        inputAnalysis().lastFrame = 9;
        host.values.clear();
        convert();
        EXPECT_EQ(jobState().runRecord.lastFrame, c.lastFrame) << c.tv;
        EXPECT_EQ(jobState().runRecord.jobInfo.sampleRate, 44100);
    }
}

// The fake video stage ends only on cancellation, so a quick return from delete shows that the
// destructor asked for it and did not just wait.
TEST_F(ProgressProtocol, ShutdownCancelsARunningJob) {
    fakes.video = [] {
        while (!cancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    };
    auto* object = new AviConvertObject();
    fakeAnalysis();
    ASSERT_TRUE(startConversion(0, hostCallback, 0));
    // Gives the worker time to enter the video stage; a cancellation requested before the stages
    // run is ignored.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    delete object;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // A wait of 0 ms passes only if the worker had already ended when delete returned.
    EXPECT_TRUE(waitForWorker(0));
    std::lock_guard<std::mutex> lock(host.mutex);
    EXPECT_TRUE(host.values.empty());  // cancelled: no final report
}

// This stage ignores cancellation for 3.5 s. The upper bound of 3 s lies below the roughly 3.45 s
// still left at delete, so it proves the destructor gave up before the stage ended.
TEST_F(ProgressProtocol, ShutdownGivesUpOnAStuckWorkerAfterTwoSeconds) {
    fakes.video = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        return true;
    };
    fakes.audio = [] { return true; };
    fakes.multiplex = [](int, int) { return true; };
    auto* object = new AviConvertObject();
    fakeAnalysis();
    ASSERT_TRUE(startConversion(0, hostCallback, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    delete object;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    // The abandoned worker still ends on intact state, as a cancelled job.
    EXPECT_TRUE(waitForWorker(10000));
    // The stage returned true, yet audio never ran: the cancellation outlasts the destructor. The
    // wait above is also needed because the worker uses this fixture's fakes and host.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"video"}));
    std::lock_guard<std::mutex> lock(host.mutex);
    EXPECT_TRUE(host.values.empty());
}
