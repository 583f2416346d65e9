// The AVI reader's audio source: the first audio stream of a handler, read by
// sample range; a request the stream refuses as too large is read piece by piece.
#pragma once
#include <cstdint>

#include "AVILib/AVIReadHandler.h"

namespace morvane {

class AVIAudioSource {
public:
    explicit AVIAudioSource(const AVIReadHandler& handler) : handler_(handler) {}
    // Takes the first "auds" stream and its wave format; false when there is none.
    bool init();
    // Reads count samples from first into buffer (size bytes). False on a read failure.
    bool read(int64_t first, int64_t count, void* buffer, int64_t size, int64_t* bytes,
              int64_t* samples) const;
    // Bytes of the piece starting at sample first (the rest of its chunk), read
    // into buffer when it fits; 0 at the end of the stream or on failure.
    int64_t readPiece(int64_t first, void* buffer, int64_t size, int64_t* samples) const;

    const AVIReadStream* stream() const { return stream_; }
    const WaveFormat& format() const { return format_; }
    int64_t firstSample() const { return first_; }
    int64_t length() const { return length_; }

private:
    const AVIReadHandler& handler_;
    const AVIReadStream* stream_ = nullptr;
    WaveFormat format_{};
    int64_t first_ = 0, length_ = 0;
};

}  // namespace morvane
