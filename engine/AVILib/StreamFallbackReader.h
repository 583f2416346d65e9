// Frames of videos that no libavcodec decoder opens from the AVI, read through
// GStreamer (uridecodebin -> videoconvert -> appsink as BGRx), strictly in order.
#pragma once
#include <cstdint>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

namespace morvane {

class StreamFallbackReader {
public:
    StreamFallbackReader() = default;
    ~StreamFallbackReader() { close(); }
    StreamFallbackReader(const StreamFallbackReader&) = delete;
    StreamFallbackReader& operator=(const StreamFallbackReader&) = delete;

    bool open(const char* fileName);
    void close();
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    double framesPerSecond() const { return framesPerSecond_; }
    int64_t frameCount() const { return frameCount_; }  // estimate: duration x rate
    int64_t framesRead() const { return framesRead_; }
    // Decodes the next frame into buffer (bottom-up rows of rowBytes).
    bool readNext(uint8_t* buffer, int32_t rowBytes);
    // The last decoded frame again, without decoding.
    bool copyCurrent(uint8_t* buffer, int32_t rowBytes) const;

private:
    bool preroll();

    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    GstSample* current_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    double framesPerSecond_ = 0;
    int64_t frameCount_ = 0;
    int64_t framesRead_ = 0;
};

}  // namespace morvane
