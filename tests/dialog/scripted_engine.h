// An engine facade that converts nothing: it records which conversion the
// dialog started, with what, and reports progress from its own thread until
// the dialog answers false. Its OpenInfo accepts every existing file.
#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "morvane.h"

namespace kavelo::test {

struct ScriptedCalls {
    std::string started;  // "mpeg TYPE TV", "divx" or "avi"
    std::string input, output;
    unsigned long window = 0;
};

class ScriptedEngine : public MorvaneEngine {
public:
    ScriptedEngine(ScriptedCalls& calls, bool startSucceeds)
        : calls_(calls), starts_(startSucceeds) {}
    ~ScriptedEngine() override;
    void Release() override { delete this; }
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
    void SelectMpegPreset(int32_t type, int32_t tv) override {
        preset_ = std::to_string(type) + " " + std::to_string(tv);
    }
    void SetMpegReservedValue(int32_t) override {}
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
    bool OpenMedia(const char*) override { return false; }
    bool PlayInWindow(unsigned long, MorvaneProgressCallback, int32_t) override { return false; }
    bool PausePlayback() override { return false; }
    int32_t ResumePlayback() override { return 0; }
    void StopPlayback() override {}
    void CloseMedia() override {}
    bool SetVolume(int32_t) override { return false; }
    int32_t GetVolume() override { return 0; }
    bool SeekTo(int32_t) override { return false; }
    int32_t GetDuration() override { return 0; }
    void GetVideoSize(int32_t* w, int32_t* h) override { *w = *h = 0; }
    int32_t GetPosition() override { return 0; }
    bool HasAudio() override { return false; }
    bool HasVideo() override { return false; }
    bool ToggleFullScreen() override { return false; }
    bool FitVideoToWindow() override { return false; }
    int32_t ForwardOwnerMessage(unsigned long, int32_t, int32_t, int32_t) override { return 0; }
    bool OpenInfo(const char* path) override;
    unsigned long SetFrameWindow(unsigned long window) override { return window; }
    bool ShowFrame(int32_t) override { return false; }
    int32_t GetFrameCount() override { return 0; }
    int32_t GetTotalSeconds() override { return 0; }
    const char* GetInfoText() override { return ""; }
    int32_t GetFrameWidth() override { return 0; }
    int32_t GetFrameHeight() override { return 0; }
    void CloseInfo() override {}
    void Reserved(int32_t, int32_t) override {}

private:
    bool start(const std::string& what, const char* in, const char* out, unsigned long window,
               MorvaneProgressCallback callback, int32_t user);
    ScriptedCalls& calls_;
    bool starts_;
    std::string preset_;
    std::thread worker_;
};

}  // namespace kavelo::test
