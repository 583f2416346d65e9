// A stand-in engine for the GUI tests: every operation answers at once, and
// OpenInfo succeeds for readable files other than ".txt" with a fixed report.
#include <unistd.h>

#include <cstring>

#include "morvane.h"

namespace {

class InfoEngine : public MorvaneEngine {
public:
    void Release() override { delete this; }
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
    void SelectMpegPreset(int32_t, int32_t) override {}
    void SetMpegReservedValue(int32_t) override {}
    bool ConvertToMpeg(const char*, const char*, unsigned long, MorvaneProgressCallback,
                       int32_t) override {
        return true;
    }
    bool ConvertToDivx(const char*, const char*, unsigned long, MorvaneProgressCallback,
                       int32_t) override {
        return true;
    }
    bool ConvertToAvi(const char*, const char*, unsigned long, MorvaneProgressCallback,
                      int32_t) override {
        return true;
    }
    bool OpenMedia(const char*) override { return true; }
    bool PlayInWindow(unsigned long, MorvaneProgressCallback, int32_t) override { return true; }
    bool PausePlayback() override { return true; }
    int32_t ResumePlayback() override { return 0; }
    void StopPlayback() override {}
    void CloseMedia() override {}
    bool SetVolume(int32_t) override { return true; }
    int32_t GetVolume() override { return 0; }
    bool SeekTo(int32_t) override { return true; }
    int32_t GetDuration() override { return 0; }
    void GetVideoSize(int32_t*, int32_t*) override {}
    int32_t GetPosition() override { return 0; }
    bool HasAudio() override { return true; }
    bool HasVideo() override { return true; }
    bool ToggleFullScreen() override { return true; }
    bool FitVideoToWindow() override { return true; }
    int32_t ForwardOwnerMessage(unsigned long, int32_t, int32_t, int32_t) override { return 0; }
    bool OpenInfo(const char* path) override {
        return ::access(path, R_OK) == 0 && std::strstr(path, ".txt") == nullptr;
    }
    unsigned long SetFrameWindow(unsigned long) override { return 0; }
    bool ShowFrame(int32_t) override { return true; }
    int32_t GetFrameCount() override { return 0; }
    int32_t GetTotalSeconds() override { return 0; }
    const char* GetInfoText() override {
        return "Container: AVI\r\nVideo: 64 x 48, 25.000 fps\r\nAudio: none\r\n";
    }
    int32_t GetFrameWidth() override { return 0; }
    int32_t GetFrameHeight() override { return 0; }
    void CloseInfo() override {}
    void Reserved(int32_t, int32_t) override {}
};

}  // namespace

MORVANE_EXPORT MorvaneEngine* NEW_MORVANE() { return new InfoEngine; }
MORVANE_EXPORT MorvaneEngine* NEW_00_MORVANE() { return new InfoEngine; }
