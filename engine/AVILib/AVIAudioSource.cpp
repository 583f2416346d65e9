/*
 * Reads the first audio stream of an AVI file by sample range. init() has to succeed first;
 * without a stream both read methods deliver nothing. read() tries the whole range in one call and
 * goes piece by piece only when the stream calls the buffer too small, while readPiece() delivers
 * one piece per call.
 */
#include "AVILib/AVIAudioSource.h"

#include <algorithm>

namespace morvane {

bool AVIAudioSource::init() {
    stream_ = handler_.getStream(makeFourcc("auds"), 0);
    if (!stream_) return false;
    const auto& f = stream_->format();
    if (!WaveFormat::parse(f.data(), f.size(), &format_)) {
        // Dropping the stream makes an unreadable format look the same as no audio to the read
        // methods.
        stream_ = nullptr;
        return false;
    }
    first_ = stream_->start();
    length_ = stream_->length();
    return true;
}

bool AVIAudioSource::read(int64_t first, int64_t count, void* buffer, int64_t size, int64_t* bytes,
                          int64_t* samples) const {
    *bytes = *samples = 0;
    if (!stream_ || count <= 0) return stream_ != nullptr;
    // The stream takes a 32-bit count, so a larger request is cut and *samples tells how much
    // came.
    int32_t whole = int32_t(std::min<int64_t>(count, INT32_MAX));
    uint32_t rc = stream_->read(first, whole, buffer, size, bytes, samples);
    if (rc != kAviErrBufferTooSmall) return rc == kAviErrOk;

    auto* out = static_cast<uint8_t*>(buffer);
    while (*samples < count) {
        int64_t pieceBytes = 0, pieceSamples = 0;
        // With a null buffer this call only asks for the size of the next piece.
        stream_->read(first + *samples, kAviStreamReadConvenient, nullptr, 0, &pieceBytes,
                      &pieceSamples);
        if (pieceSamples <= 0) break;
        int64_t bytesPerSample = pieceBytes / pieceSamples;
        // A piece of 4096 bytes and 1024 samples has 4 bytes per sample, so 1000 free bytes take
        // 250 samples.
        pieceSamples = std::min({pieceSamples, count - *samples, (size - *bytes) / bytesPerSample});
        if (pieceSamples <= 0) break;
        if (stream_->read(first + *samples, int32_t(pieceSamples), out + *bytes, size - *bytes,
                          &pieceBytes, &pieceSamples) != kAviErrOk)
            return false;
        if (pieceSamples <= 0) break;
        *bytes += pieceBytes;
        *samples += pieceSamples;
    }
    // Running out of data or room is still success; the caller sees the shortfall in *samples.
    return true;
}

int64_t AVIAudioSource::readPiece(int64_t first, void* buffer, int64_t size,
                                  int64_t* samples) const {
    int64_t bytes = 0;
    *samples = 0;
    if (!stream_) return 0;
    uint32_t rc = stream_->read(first, kAviStreamReadConvenient, buffer, size, &bytes, samples);
    if (rc == kAviErrBufferTooSmall) {  // a huge chunk goes in buffer-sized whole blocks
        int64_t count = std::max<int64_t>(size / stream_->blockSize(), 1);
        rc = stream_->read(first, int32_t(std::min<int64_t>(count, INT32_MAX)), buffer, size,
                           &bytes, samples);
    }
    return rc == kAviErrOk ? bytes : 0;
}

}  // namespace morvane
