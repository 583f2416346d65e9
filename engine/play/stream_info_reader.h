// The information report and still frames of every file that is no AVI, read
// through GStreamer: the facts from GstDiscoverer, the frames from a
// StillFramePipeline built at the first still frame.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "play/info_text.h"
#include "play/still_frame_pipeline.h"

typedef struct _GstDiscovererInfo GstDiscovererInfo;
typedef struct _GstCaps GstCaps;

namespace morvane {

class StreamInfoReader {
public:
    // False when GStreamer cannot be used or nothing decodes the file; only
    // the latter leaves a report ("<name> is not a media file").
    bool open(const char* path);
    void close();
    void setFrameWindow(unsigned long window) { frameWindow_ = window; }
    // Draws frame n scaled into the frame window when the file has frames.
    void showFrame(int32_t n);

    int32_t frameCount() const { return hasFrames_ ? totalFrames_ : 0; }
    int32_t totalSeconds() const { return totalSeconds_; }
    int32_t frameWidth() const { return hasFrames_ ? width_ : 0; }
    int32_t frameHeight() const { return hasFrames_ ? height_ : 0; }
    // Bits per pixel of the frames drawn (BGRx), 0 without frames.
    int32_t colourDepth() const { return hasFrames_ ? 32 : 0; }
    const char* text() const { return text_.c_str(); }

private:
    void describe(GstDiscovererInfo* info, const char* path);
    void readVideoFacts(GstDiscovererInfo* info);
    void readDuration(GstDiscovererInfo* info, bool mpegSystem, const char* path);
    void describeVideo(const char* path);
    void describeAudio(GstDiscovererInfo* info, const char* path);
    void appendCodec(const GstCaps* caps);

    unsigned long frameWindow_ = 0;
    std::string uri_;
    int64_t duration_ = 0;     // nanoseconds
    int64_t framePeriod_ = 0;  // nanoseconds, 0 when the rate is unknown
    double frameRate_ = 0;     // frames per second, 0 when unknown
    std::string videoCodec_;
    int32_t width_ = 0, height_ = 0;
    int32_t totalFrames_ = 0, totalSeconds_ = 0;
    bool hasFrames_ = false, hasVideo_ = false, hasAudio_ = false;
    StillFramePipeline stills_;
    InfoText text_;
};

}  // namespace morvane
