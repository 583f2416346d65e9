// Sound of an AVI in any format libavcodec decodes (AC-3, AAC, ADPCM, A-law,
// mu-law, 24/32-bit and float PCM, WMA and more), delivered as 16-bit
// interleaved PCM at the stream's rate, down-mixed to stereo when it has more
// than two channels. Compressed bytes go in as they are read; decoded PCM
// comes out a frame at a time, like the MP3 decoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "AVILib/riff_types.h"

struct AVCodecContext;
struct AVCodecParserContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace morvane {

class AudioTrackDecoder {
public:
    enum class Status { kOk, kNeedMoreData, kError };

    AudioTrackDecoder() = default;
    ~AudioTrackDecoder() { close(); }
    AudioTrackDecoder(const AudioTrackDecoder&) = delete;
    AudioTrackDecoder& operator=(const AudioTrackDecoder&) = delete;

    // formatBlock: the stream's whole wave format (its extra bytes carry the
    // codec set-up). False, with the reason in *why, when no decoder opens.
    bool open(const std::vector<uint8_t>& formatBlock, const WaveFormat& format, std::string* why);
    void close();
    bool isOpen() const { return context_ != nullptr; }
    int32_t channels() const { return outputChannels_; }  // 1 or 2

    // Hands compressed bytes to the decoder; false when it cannot take them.
    bool feed(const uint8_t* data, size_t size);
    // At the end of the input: decodes what the decoder still holds. True when
    // that gave more PCM.
    bool finish();
    // kOk with the PCM of one decoded frame; kNeedMoreData when nothing is left.
    Status decodeFrame(const uint8_t** pcm, size_t* bytes);

private:
    bool sendPacket(const uint8_t* data, size_t size);
    void receiveFrames();
    bool convertFrame();

    AVCodecContext* context_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* convert_ = nullptr;
    int32_t outputChannels_ = 2;
    int32_t nominalRate_ = 0;  // the stream's declared rate: PCM always comes out at it
    size_t packetBytes_ = 0;   // whole blocks per packet for block codecs; 0: chunks as they come
    bool finished_ = false;
    std::deque<std::vector<uint8_t>> ready_;  // decoded frames not yet taken
    std::vector<uint8_t> taken_;              // the frame last returned
};

// The libavcodec decoder for a wave format, or a reason why there is none.
bool canDecodeAudio(const std::vector<uint8_t>& formatBlock, const WaveFormat& format,
                    std::string* why);

}  // namespace morvane
