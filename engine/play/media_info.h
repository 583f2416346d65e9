// Media information and still frames (not built yet: every operation refuses).
#pragma once
#include <cstdint>

namespace morvane {

class MediaInfo {
public:
    bool OpenInfo(const char*) { return false; }
    unsigned long SetFrameWindow(unsigned long window) { return window; }
    bool ShowFrame(int32_t) { return true; }
    int32_t GetFrameCount() { return 0; }
    int32_t GetTotalSeconds() { return 0; }
    const char* GetInfoText() { return ""; }
    int32_t GetFrameWidth() { return 0; }
    int32_t GetFrameHeight() { return 0; }
    void CloseInfo() {}
};

}  // namespace morvane
