// The engine's own files, driven through its facade as any host drives it:
// every preset, run to success, stopped in each of its stages or failing, must
// leave the folder holding only what it held before (plus the output after a
// success), never touch a file named like its streams, announce its stages in
// order, and never let a stage's percentage fall.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "morvane.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

using namespace std::chrono_literals;

// What one job reported; the engine's callbacks reach it through globals.
struct JobWatch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> stages;         // announced, in order
    std::vector<std::vector<int>> percents;  // per announced stage
    std::vector<std::string> files;          // announced as begun
    std::vector<std::string> outputs;        // announced as put in place
    std::vector<std::string> messages;
    std::string stopStage;  // the stage to stop in ...
    int stopAt = 101;       // ... once it reports this much
    bool stopped = false;
    int result = 0;             // 100 or -1 once the job has ended with a report
    std::string createAtStart;  // a file to create at the first report

    void reset() {
        stages.clear();
        percents.clear();
        files.clear();
        outputs.clear();
        messages.clear();
        stopStage.clear();
        stopAt = 101;
        stopped = false;
        result = 0;
        createAtStart.clear();
    }
};

JobWatch watch;

bool onProgress(int32_t percent, int32_t) {
    std::lock_guard lock(watch.mutex);
    if (percent == 100 || percent == -1) {
        if (percent == 100 || watch.result == 0) watch.result = percent;
        watch.changed.notify_all();
        return true;
    }
    if (!watch.createAtStart.empty()) {
        writeFile(watch.createAtStart, "appeared");
        watch.createAtStart.clear();
    }
    if (!watch.percents.empty()) watch.percents.back().push_back(percent);
    if (!watch.stages.empty() && watch.stages.back() == watch.stopStage &&
        percent >= watch.stopAt) {
        watch.stopped = true;
        watch.changed.notify_all();
    }
    return !watch.stopped;
}

void onStage(int32_t stage, const char* name, void*) {
    std::lock_guard lock(watch.mutex);
    if (stage == MORVANE_STAGE_FILE || stage == MORVANE_STAGE_OUTPUT) {
        (stage == MORVANE_STAGE_FILE ? watch.files : watch.outputs).push_back(name);
        return;
    }
    watch.stages.push_back(name);
    watch.percents.emplace_back();
}

void onMessage(const char* text) {
    std::lock_guard lock(watch.mutex);
    watch.messages.push_back(text);
}

struct Preset {
    const char* name;
    int type;  // MPEG preset type, or -1 DivX, -2 AVI
};
const Preset kPresets[] = {{"mpeg1", 0}, {"vcd", 1},   {"mpeg2", 2}, {"svcd", 3},
                           {"dvd", 4},   {"divx", -1}, {"avi", -2}};

// Runs one job to its end: the report of success or failure, or the stop.
// Releasing the engine waits for its worker.
bool runJob(const Preset& p, const std::string& input, const std::string& output) {
    MorvaneEngine* engine = NEW_MORVANE();
    bool started = false;
    if (p.type >= 0) {
        engine->SelectMpegPreset(p.type, 1);
        started = engine->ConvertToMpeg(input.c_str(), output.c_str(), 0, onProgress, 0);
    } else if (p.type == -1) {
        started = engine->ConvertToDivx(input.c_str(), output.c_str(), 0, onProgress, 0);
    } else {
        started = engine->ConvertToAvi(input.c_str(), output.c_str(), 0, onProgress, 0);
    }
    if (started) {
        std::unique_lock lock(watch.mutex);
        watch.changed.wait_for(lock, 120s, [] { return watch.result != 0 || watch.stopped; });
    }
    engine->Release();
    return started;
}

class EngineFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MORVANE_SET_STAGE_SINK(onStage, nullptr);
        MORVANE_SET_MESSAGE_SINK(onMessage);
        MORVANE_SET_DIAGNOSTICS(false);
        // Two seconds of MJPEG and PCM; the second copy has a frame in the
        // middle that does not decode.
        const std::string clip = clips().file("clip.avi");
        clips::Clip source;
        source.picture = "testsrc";
        source.size = "176x144";
        source.sampleRate = 44100;
        source.codec = {"-c:v", "mjpeg", "-c:a", "pcm_s16le"};
        CommandResult made = makeClipFile(source, clip);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::string bytes = readFile(clip);
        size_t at = 0;
        for (int frame = 0; frame < 25; ++frame) at = bytes.find("00dc", at + 1);
        ASSERT_NE(at, std::string::npos);
        const uint32_t size =
            uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8 | uint8_t(bytes[at + 6]) << 16;
        bytes.replace(at + 8, size, std::string(size, '\0'));
        writeFile(clips().file("broken.avi"), bytes);
    }
    static TempDir& clips() {
        static TempDir dir;
        return dir;
    }
};

// The names a careless engine would have used for its streams.
const char* const kStreamNames[] = {"out.m1v", "out.m2v", "out.mp2", "out.avi.m2v", "out.mpg.mp2"};

TEST_F(EngineFiles, NothingItDidNotMakeIsTouchedAndNothingIsLeftAfterAStop) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    struct Outcome {
        const char* what;
        const char* stopStage;  // empty: none
        int stopAt;
        bool broken;  // the input fails the MPEG job mid-video
    };
    const Outcome outcomes[] = {{"success", "", 101, false},
                                {"stop", "video", 10, false},
                                {"stop", "sound", 50, false},
                                {"stop", "multiplex", 90, false},
                                // The transcoder reports twice a second: a short clip
                                // may give no more than its last chance to stop.
                                {"stop", "transcode", 0, false},
                                {"failure", "", 101, true}};
    for (const Preset& p : kPresets) {
        const bool mpeg = p.type >= 0;
        for (const Outcome& o : outcomes) {
            const std::string stage = o.stopStage;
            if ((stage == "transcode") == mpeg && !stage.empty()) continue;
            if (o.broken && !mpeg) continue;
            SCOPED_TRACE(std::string(p.name) + " " + o.what + " " + stage + " " +
                         std::to_string(o.stopAt));
            TempDir dir;
            const std::string output = dir.file(mpeg ? "out.mpg" : "out.avi");
            writeFile(output, "old output");
            for (const char* name : kStreamNames) writeFile(dir.file(name), name);
            const std::vector<std::string> before = listFolder(dir.path());
            watch.reset();
            watch.stopStage = stage;
            watch.stopAt = o.stopAt;
            ASSERT_TRUE(runJob(p, clips().file(o.broken ? "broken.avi" : "clip.avi"), output));

            for (const char* name : kStreamNames) EXPECT_EQ(readFile(dir.file(name)), name);
            EXPECT_EQ(listFolder(dir.path()), before);
            EXPECT_FALSE(watch.files.empty());
            for (const std::string& f : watch.files) EXPECT_FALSE(fileExists(f)) << f;
            if (std::string(o.what) == "success") {
                EXPECT_EQ(watch.result, 100);
                EXPECT_TRUE(readFile(output) != "old output");
                const std::vector<std::string> expected =
                    mpeg ? std::vector<std::string>{"video", "sound", "multiplex"}
                         : std::vector<std::string>{"transcode"};
                EXPECT_EQ(watch.stages, expected);
                for (const std::vector<int>& values : watch.percents)
                    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            } else {
                EXPECT_TRUE(readFile(output) == "old output");
                EXPECT_EQ(watch.result, o.broken ? -1 : 0);
                EXPECT_EQ(watch.stopped, !o.broken);
            }
        }
    }
}

// A disc job names each title's stages and then the authoring through the
// stage sink, as a conversion names its stages, then the image it put in
// place; the disc callback of older hosts hears the same stages. No stage's
// percentage falls.
TEST_F(EngineFiles, ADiscJobNamesItsTitlesStagesThenTheAuthoring) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    static std::vector<std::string> heard;  // by the disc callback
    heard.clear();
    const auto discStage = [](int32_t title, int32_t count, const char* stage, int32_t) {
        heard.push_back(title ? "title " + std::to_string(title) + "/" + std::to_string(count) +
                                    " " + stage
                              : stage);
    };
    TempDir dir;
    const std::string clip = clips().file("clip.avi");
    const char* inputs[] = {clip.c_str(), clip.c_str()};
    const std::string output = dir.file("disc.cue");
    MorvaneDiscJob job{};
    job.kind = 1;  // VideoCD
    job.tvStandard = 1;
    job.inputCount = 2;
    job.inputs = inputs;
    job.output = output.c_str();
    watch.reset();
    MorvaneEngine* engine = NEW_MORVANE();
    ASSERT_TRUE(MORVANE_MAKE_DISC(&job, onProgress, discStage, 0));
    {
        std::unique_lock lock(watch.mutex);
        watch.changed.wait_for(lock, 120s, [] { return watch.result != 0; });
    }
    engine->Release();
    EXPECT_EQ(watch.result, 100);
    std::vector<std::string> expected;
    for (const char* title : {"title 1/2 ", "title 2/2 "})
        for (const char* stage : {"video", "sound", "multiplex"})
            expected.push_back(std::string(title) + stage);
    expected.push_back("authoring");
    EXPECT_EQ(watch.stages, expected);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(watch.outputs, std::vector<std::string>{output});
    for (const std::vector<int>& values : watch.percents)
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    for (const std::string& f : watch.files) EXPECT_FALSE(fileExists(f)) << f;
}

// Without replacing, a file that appears at the output while the job runs is
// kept and the job fails, leaving nothing of its own.
TEST_F(EngineFiles, AnOutputThatAppearsDuringTheJobIsKeptWhenNotReplacing) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    MORVANE_SET_REPLACE_OUTPUT(false);
    for (const Preset& p : {kPresets[1], kPresets[6]}) {
        SCOPED_TRACE(p.name);
        TempDir dir;
        const std::string output = dir.file(p.type >= 0 ? "out.mpg" : "out.avi");
        watch.reset();
        watch.createAtStart = output;
        ASSERT_TRUE(runJob(p, clips().file("clip.avi"), output));
        EXPECT_EQ(watch.result, -1);
        EXPECT_EQ(readFile(output), "appeared");
        EXPECT_EQ(listFolder(dir.path()).size(), 1u);
        ASSERT_FALSE(watch.messages.empty());
        EXPECT_NE(watch.messages.back().find("appeared during the conversion"), std::string::npos)
            << watch.messages.back();
    }
    MORVANE_SET_REPLACE_OUTPUT(true);
}

// Kept streams take their usual names where those are free; otherwise they
// keep their unique ones, and the job says which.
TEST_F(EngineFiles, KeptStreamsNeverReplaceAFile) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    writeFile(dir.file("out.m2v"), "mine");
    MorvaneEngine* engine = NEW_MORVANE();
    engine->SelectMpegPreset(4, 1);
    MORVANE_SET_KEEP_STREAMS(true);
    watch.reset();
    ASSERT_TRUE(engine->ConvertToMpeg(clips().file("clip.avi").c_str(), dir.file("out.mpg").c_str(),
                                      0, onProgress, 0));
    {
        std::unique_lock lock(watch.mutex);
        watch.changed.wait_for(lock, 120s, [] { return watch.result != 0; });
    }
    engine->Release();
    EXPECT_EQ(watch.result, 100);
    EXPECT_EQ(readFile(dir.file("out.m2v")), "mine");
    EXPECT_GT(fileSize(dir.file("out.mp2")), 0);
    const std::vector<std::string> names = listFolder(dir.path());
    ASSERT_EQ(names.size(), 4u);  // out.m2v, out.mp2, out.mpg and the kept video stream
    EXPECT_EQ(names[0].rfind(".out.part-", 0), 0u) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".m2v");
    bool said = false;
    for (const std::string& m : watch.messages)
        said = said || m.find(names[0]) != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace kavelo::test
