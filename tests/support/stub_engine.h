// An engine facade for test stand-ins: every operation answers at once, with
// `answer` where it returns success (and 0, "" or nothing elsewhere), so a
// stand-in overrides only what its tests script.
#pragma once
#include "morvane.h"

namespace kavelo::test {

class StubEngine : public MorvaneEngine {
public:
    explicit StubEngine(bool answer) : answer_(answer) {}
    // Frees the object itself, so a stub has to come from new and must not be touched after
    // Release.
    void Release() override { delete this; }
    // True even when answer_ is false, as is SelfTest: such a stub still starts up, and failure
    // begins with the operations.
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
    void SelectMpegPreset(int32_t, int32_t) override {}
    void SetMpegReservedValue(int32_t) override {}
    // Returns without calling the progress callback, as the other conversions and PlayInWindow do.
    // A test that waits for an end notice has to override this and make the calls itself.
    bool ConvertToMpeg(const char*, const char*, unsigned long, MorvaneProgressCallback,
                       int32_t) override {
        return answer_;
    }
    bool ConvertToDivx(const char*, const char*, unsigned long, MorvaneProgressCallback,
                       int32_t) override {
        return answer_;
    }
    bool ConvertToAvi(const char*, const char*, unsigned long, MorvaneProgressCallback,
                      int32_t) override {
        return answer_;
    }
    bool OpenMedia(const char*) override { return answer_; }
    bool PlayInWindow(unsigned long, MorvaneProgressCallback, int32_t) override { return answer_; }
    bool PausePlayback() override { return answer_; }
    // An int32_t rather than a bool, so answer_ does not reach it: 0 comes back from a failing
    // stub too.
    int32_t ResumePlayback() override { return 0; }
    void StopPlayback() override {}
    void CloseMedia() override {}
    bool SetVolume(int32_t) override { return answer_; }
    int32_t GetVolume() override { return 0; }
    bool SeekTo(int32_t) override { return answer_; }
    int32_t GetDuration() override { return 0; }
    // Writes nothing through the pointers; a caller sees whatever its variables held before.
    void GetVideoSize(int32_t*, int32_t*) override {}
    int32_t GetPosition() override { return 0; }
    bool HasAudio() override { return answer_; }
    bool HasVideo() override { return answer_; }
    bool ToggleFullScreen() override { return answer_; }
    bool FitVideoToWindow() override { return answer_; }
    int32_t ForwardOwnerMessage(unsigned long, int32_t, int32_t, int32_t) override { return 0; }
    bool OpenInfo(const char*) override { return answer_; }
    unsigned long SetFrameWindow(unsigned long) override { return 0; }
    bool ShowFrame(int32_t) override { return answer_; }
    int32_t GetFrameCount() override { return 0; }
    int32_t GetTotalSeconds() override { return 0; }
    // A string literal: not null, and still valid after Release.
    const char* GetInfoText() override { return ""; }
    int32_t GetFrameWidth() override { return 0; }
    int32_t GetFrameHeight() override { return 0; }
    void CloseInfo() override {}
    void Reserved(int32_t, int32_t) override {}

private:
    bool answer_;
};

}  // namespace kavelo::test
