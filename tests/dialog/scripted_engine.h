// An engine facade that converts nothing: it records which conversion the
// dialog started, with what, and reports progress from its own thread until
// the dialog answers false, or reports `end` (100 or -1) after a few calls.
// Its OpenInfo accepts every existing file.
#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "stub_engine.h"

namespace kavelo::test {

struct ScriptedCalls {
    std::string started;  // "mpeg TYPE TV", "divx" or "avi"
    std::string input, output;
    unsigned long window = 0;
};

class ScriptedEngine : public StubEngine {
public:
    ScriptedEngine(ScriptedCalls& calls, bool startSucceeds, int32_t end = 0)
        : StubEngine(false), calls_(calls), starts_(startSucceeds), end_(end) {}
    ~ScriptedEngine() override;
    void SelectMpegPreset(int32_t type, int32_t tv) override {
        preset_ = std::to_string(type) + " " + std::to_string(tv);
    }
    bool ConvertToMpeg(const char* in, const char* out, unsigned long window,
                       MorvaneProgressCallback callback, int32_t user) override {
        return start("mpeg " + preset_, in, out, window, callback, user);
    }
    bool ConvertToDivx(const char* in, const char* out, unsigned long window,
                       MorvaneProgressCallback callback, int32_t user) override {
        return start("divx", in, out, window, callback, user);
    }
    bool ConvertToAvi(const char* in, const char* out, unsigned long window,
                      MorvaneProgressCallback callback, int32_t user) override {
        return start("avi", in, out, window, callback, user);
    }
    void GetVideoSize(int32_t* w, int32_t* h) override { *w = *h = 0; }
    bool OpenInfo(const char* path) override;
    unsigned long SetFrameWindow(unsigned long window) override { return window; }

private:
    bool start(const std::string& what, const char* in, const char* out, unsigned long window,
               MorvaneProgressCallback callback, int32_t user);
    ScriptedCalls& calls_;
    bool starts_;
    int32_t end_;  // 0: until stopped
    std::string preset_;
    std::thread worker_;
};

}  // namespace kavelo::test
