// Still frames of any file GStreamer decodes: a paused playbin whose video goes
// to a fakesink. A frame is reached by an accurate seek and, where the demuxer
// lands elsewhere (MPEG streams seek by clock references), by frame steps.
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
    // Draws the picture shown at time (nanoseconds after the first picture's
    // start) scaled into window; period is the time per frame.
    bool draw(unsigned long window, int64_t time, int64_t period);

private:
    // Waits for the last state change, seek or step to show its picture.
    bool settled();
    bool seekTo(int64_t streamTime);
    bool step();
    int64_t shownTime() const;  // stream time of the picture now shown, or -1
    bool reach(int64_t target, int64_t period);

    GstElement* playbin_ = nullptr;
    int64_t firstFrame_ = 0;  // stream time of the first picture
};

}  // namespace morvane
