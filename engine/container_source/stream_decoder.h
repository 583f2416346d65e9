// One stream of a file in any container, demuxed by libavformat and decoded
// by libavcodec, pulled strictly in order: the video and the sound of a job
// each open their own, so that the two stages never share a demuxer.
#pragma once
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace morvane {

class StreamDecoder {
public:
    StreamDecoder() = default;
    ~StreamDecoder() { close(); }
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Opens path and the decoder of its stream `index`; false with the reason in *why.
    bool open(const char* path, int index, std::string* why);
    void close();
    bool isOpen() const { return codec_ != nullptr; }

    // The next decoded frame in presentation order, valid until the next call;
    // null at the end of the stream or when the decoder gives up.
    AVFrame* next();
    // Goes to the key frame at or before `time` (the stream's time base): the
    // next frames decode from there. False when the file cannot seek.
    bool seek(int64_t time);
    // The frame's presentation time in the stream's time base (best effort).
    int64_t timeOf(const AVFrame& frame) const;

    const AVStream* stream() const { return stream_; }
    AVCodecContext* codec() const { return codec_; }

private:
    bool sendNextPacket();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool draining_ = false, ended_ = false;
};

// Opens a file with libavformat and finds its streams; null with the reason.
AVFormatContext* openContainer(const char* path, std::string* why);

// A stream's time in microseconds from its own time base.
int64_t toMicroseconds(int64_t time, AVRational base);

}  // namespace morvane
