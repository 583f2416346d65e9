// A stand-in libmorvane.so for the front end's tests: its jobs (MPEG, DivX and
// AVI alike) report a scripted sequence of percentages from a worker thread, so
// that success, failure, a -1 inside a stage and cancellation can be driven
// without the encoders; its information reporter returns a scripted report.
//   KAVELO_FAKE_PROGRESS  values to report ("0 50 100"), and stages to announce by
//                         name ("video 0 50 sound 0 100"); unset: the input is refused
//   KAVELO_FAKE_STEP_MS   pause before each value (default 1)
//   KAVELO_FAKE_IGNORE_CANCEL  set: keep reporting after a false answer
//   KAVELO_FAKE_MESSAGES  texts the job posts as errors or warnings, "|" between them;
//                         a refused job posts them too
//   KAVELO_FAKE_WRITES    files the job creates and announces when it starts, ":"
//                         between them
//   KAVELO_FAKE_INFO      report text of OpenInfo (with CR LF); unset: an empty one
//   KAVELO_FAKE_INFO_OK   set: OpenInfo succeeds
//   KAVELO_FAKE_WIDTH     GetFrameWidth's answer after OpenInfo (default 0)
//   KAVELO_FAKE_LOG       file that receives one line per facade call
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stub_engine.h"

namespace {

MorvaneMessageSink messageSink = nullptr;
MorvaneStageSink stageSink = nullptr;
void* stageUser = nullptr;
bool diagnostics = true;

struct Step {
    int value;
    std::string stage;  // non-empty: a stage to announce instead of a value
};

void logCall(const std::string& line) {
    const char* path = std::getenv("KAVELO_FAKE_LOG");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::vector<Step> scriptedSteps(const char* text) {
    std::vector<Step> steps;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (std::isalpha(static_cast<unsigned char>(word[0])))
            steps.push_back({0, word});
        else
            steps.push_back({std::atoi(word.c_str()), {}});
    }
    return steps;
}

int32_t stageNumber(const std::string& name) {
    const char* const names[] = {"video", "sound", "multiplex", "transcode"};
    for (int32_t i = 0; i < 4; ++i)
        if (name == names[i]) return i + 1;
    return 0;
}

std::vector<std::string> split(const char* text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text ? text : "");
    for (std::string part; std::getline(in, part, separator);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

void postMessages() {
    if (!messageSink) return;
    for (const std::string& m : split(std::getenv("KAVELO_FAKE_MESSAGES"), '|')) {
        messageSink(m.c_str());
    }
}

void writeFiles() {
    for (const std::string& path : split(std::getenv("KAVELO_FAKE_WRITES"), ':')) {
        if (std::FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs("partial", f);
            std::fclose(f);
        }
        if (stageSink) stageSink(MORVANE_STAGE_FILE, path.c_str(), stageUser);
    }
}

void runJob(std::vector<Step> steps, MorvaneProgressCallback callback, int32_t userValue) {
    const char* step = std::getenv("KAVELO_FAKE_STEP_MS");
    const auto pause = std::chrono::milliseconds(step ? std::atoi(step) : 1);
    const bool ignoreCancel = std::getenv("KAVELO_FAKE_IGNORE_CANCEL") != nullptr;
    if (messageSink && diagnostics) messageSink("fake engine: job started");
    writeFiles();
    postMessages();
    for (const Step& step : steps) {
        if (!step.stage.empty()) {
            if (stageSink) stageSink(stageNumber(step.stage), step.stage.c_str(), stageUser);
            continue;
        }
        std::this_thread::sleep_for(pause);
        if (!callback(step.value, userValue) && !ignoreCancel) {
            logCall("cancelled at " + std::to_string(step.value));
            return;  // a cancelled job makes no further call
        }
    }
}

class FakeEngine : public kavelo::test::StubEngine {
public:
    FakeEngine() : StubEngine(false) {}
    ~FakeEngine() override {
        if (worker_.joinable()) worker_.join();
    }
    void Release() override {
        logCall("release");
        delete this;
    }
    void SelectMpegPreset(int32_t type, int32_t tv) override {
        logCall("preset " + std::to_string(type) + " " + std::to_string(tv));
    }
    bool ConvertToMpeg(const char* input, const char* output, unsigned long,
                       MorvaneProgressCallback callback, int32_t userValue) override {
        return start("convert", input, output, callback, userValue);
    }
    bool ConvertToDivx(const char* input, const char* output, unsigned long,
                       MorvaneProgressCallback callback, int32_t userValue) override {
        return start("divx", input, output, callback, userValue);
    }
    bool ConvertToAvi(const char* input, const char* output, unsigned long,
                      MorvaneProgressCallback callback, int32_t userValue) override {
        return start("avi", input, output, callback, userValue);
    }
    bool OpenInfo(const char* path) override {
        logCall(std::string("info ") + path);
        postMessages();
        const char* text = std::getenv("KAVELO_FAKE_INFO");
        infoText_ = text ? text : "";
        return std::getenv("KAVELO_FAKE_INFO_OK") != nullptr;
    }
    const char* GetInfoText() override { return infoText_.c_str(); }
    int32_t GetFrameWidth() override {
        const char* width = std::getenv("KAVELO_FAKE_WIDTH");
        return width ? std::atoi(width) : 0;
    }
    void CloseInfo() override {
        logCall("close info");
        infoText_ = "closed";
    }

private:
    bool start(const char* what, const char* input, const char* output,
               MorvaneProgressCallback callback, int32_t userValue) {
        logCall(std::string(what) + " " + input + " " + (output ? output : "(null)"));
        const char* script = std::getenv("KAVELO_FAKE_PROGRESS");
        if (!script) {
            postMessages();
            return false;
        }
        worker_ = std::thread(runJob, scriptedSteps(script), callback, userValue);
        return true;
    }

    std::thread worker_;
    std::string infoText_;
};

}  // namespace

MorvaneEngine* NEW_MORVANE() { return new FakeEngine; }

void MORVANE_SET_MESSAGE_SINK(MorvaneMessageSink sink) {
    logCall(sink ? "sink set" : "sink cleared");
    messageSink = sink;
}

void MORVANE_SET_KEEP_STREAMS(bool keep) { logCall(std::string("keep ") + (keep ? "1" : "0")); }

void MORVANE_SET_DIAGNOSTICS(bool on) {
    logCall(std::string("diagnostics ") + (on ? "1" : "0"));
    diagnostics = on;
}

void MORVANE_SET_STAGE_SINK(MorvaneStageSink sink, void* user) {
    stageSink = sink;
    stageUser = user;
}

void MORVANE_SET_REPLACE_OUTPUT(bool replace) {
    logCall(std::string("replace ") + (replace ? "1" : "0"));
}
