// Still frames of any file GStreamer decodes: a paused playbin whose video goes
// to a fakesink; each frame is sought accurately and converted to BGRx.
#pragma once
#include <cstdint>

typedef struct _GstElement GstElement;

namespace morvane {

class StillFramePipeline {
public:
    StillFramePipeline() = default;
    ~StillFramePipeline() { close(); }
    StillFramePipeline(const StillFramePipeline&) = delete;
    StillFramePipeline& operator=(const StillFramePipeline&) = delete;

    // Builds the pipeline for uri and waits for its first picture.
    bool open(const char* uri);
    void close();
    bool isOpen() const { return playbin_ != nullptr; }
    // Seeks to the frame shown at time (nanoseconds) and draws it scaled into window.
    bool draw(unsigned long window, int64_t time);

private:
    bool waitForPreroll();

    GstElement* playbin_ = nullptr;
};

}  // namespace morvane
