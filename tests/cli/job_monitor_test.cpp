#include "job_monitor.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interrupt.h"
#include "morvane.h"

namespace kavelo::cli {
namespace {

using namespace std::chrono_literals;

struct WorkerResult {
    std::vector<int> percents;        // every value the main thread received
    std::vector<std::string> stages;  // the stage of each
    std::vector<bool> answers;        // what the callback answered
    JobOutcome outcome;
};

// Plays the engine's worker thread: calls the progress callback with each value
// (a value of 1000 + n announces stage n instead), then lingers (a worker ends
// a little after its last call) and exits.
WorkerResult follow(const std::vector<int>& values, bool failureEnds = false) {
    JobMonitor& monitor = jobMonitor();
    monitor.reset(failureEnds);
    WorkerResult result;
    std::thread worker([&] {
        for (int v : values) {
            if (v >= 1000) {
                const std::string name = "s" + std::to_string(v - 1000);
                JobMonitor::onStage(v - 1000, name.c_str(), nullptr);
                continue;
            }
            result.answers.push_back(JobMonitor::onProgress(v, 0));
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(50ms);
    });
    for (bool ended = false; !ended;) {
        JobUpdate update = monitor.waitForUpdate(10s);
        for (const JobEvent& e : update.events) {
            result.percents.push_back(e.percent);
            result.stages.push_back(e.stage);
        }
        ended = update.ended;
    }
    worker.join();
    result.outcome = monitor.outcome();
    return result;
}

TEST(JobMonitor, EndsWithTheWorkerAndKeepsEveryValue) {
    struct Case {
        std::vector<int> values;
        JobOutcome outcome;
    };
    const Case cases[] = {
        {{0, 50, 99, 0, 99, 100}, JobOutcome::Succeeded},
        {{0, 40, -1}, JobOutcome::Failed},
        // A -1 during a stage is not the end: the job goes on and succeeds.
        {{0, -1, 60, 0, 100}, JobOutcome::Succeeded},
        {{-1, -1}, JobOutcome::Failed},
        // A worker that ends without a final call did not succeed.
        {{0, 10}, JobOutcome::Failed},
    };
    for (const Case& c : cases) {
        WorkerResult r = follow(c.values);
        EXPECT_EQ(r.percents, c.values);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.answers, std::vector<bool>(c.values.size(), true));
    }
}

// Values belong to the stage the engine announced last, -1 included; a fall in
// the percentage names no stage. Announced files are kept, in order.
TEST(JobMonitor, StagesAreTheOnesTheEngineAnnounces) {
    WorkerResult r = follow({1001, 0, 40, -1, 40, 99, 3, 1003, 0, 100});
    EXPECT_EQ(r.stages, (std::vector<std::string>{"s1", "s1", "s1", "s1", "s1", "s1", "s3", "s3"}));
    jobMonitor().reset(false);
    JobMonitor::onStage(MORVANE_STAGE_FILE, "/a/.o.part-1.mpg", nullptr);
    JobMonitor::onStage(MORVANE_STAGE_FILE, "/a/.o.part-2.m2v", nullptr);
    EXPECT_EQ(jobMonitor().filesBegun(),
              (std::vector<std::string>{"/a/.o.part-1.mpg", "/a/.o.part-2.m2v"}));
    jobMonitor().reset(false);
    EXPECT_TRUE(jobMonitor().filesBegun().empty());
}

// The transcoder's -1 is its last call: the job has failed there even when its
// thread lingers. For the MPEG job a -1 may come inside a stage.
TEST(JobMonitor, FailureEndsTheJobOnlyWhenAskedTo) {
    WorkerResult transcode = follow({0, 30, -1, 50, 100}, true);
    EXPECT_EQ(transcode.outcome, JobOutcome::Failed);
    EXPECT_EQ(transcode.percents, (std::vector<int>{0, 30, -1}));
    EXPECT_EQ(follow({0, 30, -1, 50, 100}, false).outcome, JobOutcome::Succeeded);

    // Values that come after the end, before the main thread looks, are dropped.
    JobMonitor& monitor = jobMonitor();
    monitor.reset(true);
    for (int v : {0, 30, -1, 50, 100}) JobMonitor::onProgress(v, 0);
    std::vector<int> seen;
    for (const JobEvent& e : monitor.takeEvents()) seen.push_back(e.percent);
    EXPECT_EQ(seen, (std::vector<int>{0, 30, -1}));
    EXPECT_EQ(monitor.outcome(), JobOutcome::Failed);
}

TEST(JobMonitor, EngineMessagesArriveInOrderWithProgress) {
    JobMonitor& monitor = jobMonitor();
    monitor.reset(false);
    JobMonitor::onMessage("first");
    JobMonitor::onMessage("");
    JobMonitor::onMessage(nullptr);
    JobMonitor::onProgress(7, 0);
    JobMonitor::onMessage("second");
    std::vector<JobEvent> events = monitor.takeEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].message, "first");
    EXPECT_TRUE(events[1].message.empty());
    EXPECT_EQ(events[1].percent, 7);
    EXPECT_EQ(events[2].message, "second");
    EXPECT_TRUE(monitor.takeEvents().empty());
}

TEST(JobMonitor, StopSignalAnswersFalseAndEndsAsCancelled) {
    installStopSignals();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(stopRequested());
    ASSERT_EQ(::raise(SIGPIPE), 0);  // ignored
    WorkerResult r = follow({0, 5, 6});
    EXPECT_EQ(r.answers, std::vector<bool>(3, false));
    EXPECT_EQ(r.outcome, JobOutcome::Cancelled);
    // A job that still completes is reported as a success.
    EXPECT_EQ(follow({99, 100}).outcome, JobOutcome::Succeeded);
}

}  // namespace
}  // namespace kavelo::cli
