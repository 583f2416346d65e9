// MPEG Layer-3 decoding through libmpg123's feed interface: compressed bytes
// go in as they are read, 16-bit PCM frames come out one at a time.
#pragma once
#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

namespace morvane {

class Mp3Decoder {
public:
    enum class Status { kOk, kNeedMoreData, kError };

    Mp3Decoder() = default;
    ~Mp3Decoder() { close(); }
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Output fixed to 16-bit signed PCM at sampleRate with channels (1 or 2).
    bool open(int32_t sampleRate, int32_t channels);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    bool feed(const uint8_t* data, size_t size);
    // kOk with the PCM of one frame (possibly none, e.g. at a format change).
    Status decodeFrame(const uint8_t** pcm, size_t* bytes);
    // The feed interface keeps nothing back at the end of the input.
    bool finish() { return false; }

private:
    mpg123_handle_struct* handle_ = nullptr;
};

}  // namespace morvane
