// The player and media-information engine object.
#pragma once
#include "morvane.h"

namespace morvane {

// Playback and media information are not built yet: every operation answers
// false or 0.
class MediaPlayObject final : public MediaPlay {
public:
    void Release() override {}
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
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
    void GetVideoSize(int32_t* width, int32_t* height) override {
        if (width) *width = 0;
        if (height) *height = 0;
    }
    int32_t GetPosition() override { return 0; }
    bool HasAudio() override { return false; }
    bool HasVideo() override { return false; }
    bool ToggleFullScreen() override { return false; }
    bool FitVideoToWindow() override { return false; }
    int32_t ForwardOwnerMessage(unsigned long, int32_t, int32_t, int32_t) override { return 0; }
    bool OpenInfo(const char*) override { return false; }
    unsigned long SetFrameWindow(unsigned long window) override { return window; }
    bool ShowFrame(int32_t) override { return true; }
    int32_t GetFrameCount() override { return 0; }
    int32_t GetTotalSeconds() override { return 0; }
    const char* GetInfoText() override { return ""; }
    int32_t GetFrameWidth() override { return 0; }
    int32_t GetFrameHeight() override { return 0; }
    void CloseInfo() override {}
};

}  // namespace morvane
