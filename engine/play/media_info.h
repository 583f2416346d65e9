// Media information and still frames of MediaPlay: AVI files through the
// engine's AVI reader, every other file through GStreamer. The reader that
// opened the file last is the active one.
#pragma once
#include <cstdint>
#include <memory>

namespace morvane {

class AviInfoReader;
class StreamInfoReader;

class MediaInfo {
public:
    MediaInfo();
    ~MediaInfo();
    MediaInfo(const MediaInfo&) = delete;
    MediaInfo& operator=(const MediaInfo&) = delete;

    bool OpenInfo(const char* path);
    unsigned long SetFrameWindow(unsigned long window);
    bool ShowFrame(int32_t frame);
    int32_t GetFrameCount();
    int32_t GetTotalSeconds();
    const char* GetInfoText();
    int32_t GetFrameWidth();
    int32_t GetFrameHeight();
    void CloseInfo();

private:
    std::unique_ptr<AviInfoReader> avi_;
    std::unique_ptr<StreamInfoReader> stream_;
    int32_t InfoIsAvi = 0;
};

}  // namespace morvane
