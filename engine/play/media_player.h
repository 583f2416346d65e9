// The player (not built yet: every operation answers false or 0).
#pragma once
#include <cstdint>

#include "morvane.h"

namespace morvane {

class MediaPlayer {
public:
    bool OpenMedia(const char*) { return false; }
    bool PlayInWindow(unsigned long, MorvaneProgressCallback, int32_t) { return false; }
    bool PausePlayback() { return false; }
    int32_t ResumePlayback() { return 0; }
    void StopPlayback() {}
    void CloseMedia() {}
    bool SetVolume(int32_t) { return false; }
    int32_t GetVolume() { return 0; }
    bool SeekTo(int32_t) { return false; }
    int32_t GetDuration() { return 0; }
    void GetVideoSize(int32_t* width, int32_t* height) {
        if (width) *width = 0;
        if (height) *height = 0;
    }
    int32_t GetPosition() { return 0; }
    bool HasAudio() { return false; }
    bool HasVideo() { return false; }
    bool ToggleFullScreen() { return false; }
    bool FitVideoToWindow() { return false; }
    int32_t ForwardOwnerMessage(unsigned long, int32_t, int32_t, int32_t) { return 0; }
};

}  // namespace morvane
