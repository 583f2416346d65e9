// Reads of one AVI stream by sample number, over its index.
#include <algorithm>
#include <cstring>

#include "AVILib/AVIReadHandler.h"
#include "AVILib/MyError.h"

namespace morvane {

// Only the owner and header are stored here; format_ and index_ must be filled before finish()
// derives the lengths and lookup tables that reads depend on.
AVIReadStream::AVIReadStream(const AVIReadHandler& owner, const AVIStreamHeader& header)
    : owner_(owner), header_(header) {}

// Call once, when the index is complete: keyFrames_ is appended to without being cleared first.
void AVIReadStream::finish() {
    index_.shrink_to_fit();
    totalBytes_ = 0;
    for (const auto& e : index_) totalBytes_ += e.size;
    if (isAudio()) {
        WaveFormat wf{};
        // A format that does not parse, or has a zero block alignment, falls back to 1, which
        // keeps the later divisions valid.
        blockSize_ = WaveFormat::parse(format_.data(), format_.size(), &wf) && wf.nBlockAlign > 0
                         ? wf.nBlockAlign
                         : 1;
        // Chunks are addressed by their byte offset in the stream, so chunks
        // smaller than one block still deliver the samples in order.
        chunkStart_.resize(index_.size());
        // Running sum of the sizes: chunks of 100, 50 and 80 bytes start at 0, 100 and 150.
        int64_t offset = 0;
        for (size_t i = 0; i < index_.size(); ++i) {
            chunkStart_[i] = offset;
            offset += index_[i].size;
        }
        length_ = totalBytes_ / blockSize_;
    } else {
        // For video one chunk is one sample, empty chunks included.
        length_ = int64_t(index_.size());
        for (size_t i = 0; i < index_.size(); ++i) {
            // Pushed in ascending order, which the binary search in keyFrameBefore needs.
            if (index_[i].keyFrame || everyFrameKey_) keyFrames_.push_back(int64_t(i));
        }
    }
}

AVIStreamInfo AVIReadStream::info() const {
    AVIStreamInfo si{};
    si.fccType = header_.fccType;
    si.fccHandler = header_.fccHandler;
    si.dwFlags = header_.dwFlags;
    si.wPriority = header_.wPriority;
    si.wLanguage = header_.wLanguage;
    si.dwScale = header_.dwScale;
    si.dwRate = header_.dwRate;
    si.dwStart = header_.dwStart;
    // The length comes from the index, not from the header's own figure, and is capped to fit 32
    // bits.
    si.dwLength = uint32_t(std::min<int64_t>(length_, UINT32_MAX));
    si.dwInitialFrames = header_.dwInitialFrames;
    si.dwSuggestedBufferSize = header_.dwSuggestedBufferSize;
    si.dwQuality = header_.dwQuality;
    si.dwSampleSize = header_.dwSampleSize;
    for (int i = 0; i < 4; ++i) si.rcFrame[i] = header_.rcFrame[i];
    return si;
}

// Gives the key frame at or before i, or -1 if there is none. With keys 0, 12 and 24, i = 12 gives
// 12 and i = 11 gives 0.
int64_t AVIReadStream::keyFrameBefore(int64_t i) const {
    if (i < 0 || i >= int64_t(index_.size())) return -1;
    if (everyFrameKey_) return i;
    auto it = std::upper_bound(keyFrames_.begin(), keyFrames_.end(), i);
    return it == keyFrames_.begin() ? -1 : *(it - 1);
}

uint32_t AVIReadStream::read(int64_t first, int32_t count, void* buffer, int64_t bufferSize,
                             int64_t* bytes, int64_t* samples) const {
    *bytes = *samples = 0;
    try {
        // Callers count from the stream's start value, while the index counts from 0. Video
        // ignores count and delivers one chunk per call.
        return isAudio() ? readAudio(first - start(), count, buffer, bufferSize, bytes, samples)
                         : readVideo(first - start(), buffer, bufferSize, bytes, samples);
    } catch (const MyError&) {
        return kAviErrFileRead;
    }
}

// Takes a plain index number, without the start offset, and works for audio and video alike.
bool AVIReadStream::readChunk(size_t i, std::vector<uint8_t>& out) const {
    if (i >= index_.size()) return false;
    out.resize(index_[i].size);
    try {
        owner_.file().readExact(index_[i].position + 8, out.data(), out.size());
    } catch (const MyError&) {
        return false;
    }
    return true;
}

uint32_t AVIReadStream::readVideo(int64_t i, void* buffer, int64_t bufferSize, int64_t* bytes,
                                  int64_t* samples) const {
    if (i < 0 || i >= int64_t(index_.size())) return kAviErrOk;  // past the end: nothing
    const AVIIndexEntry& e = index_[size_t(i)];
    *samples = 1;
    *bytes = e.size;
    // Without a buffer the call is a size query: the caller gets the byte count and nothing is
    // read.
    if (!buffer) return kAviErrOk;
    if (int64_t(e.size) > bufferSize) {
        *bytes = *samples = 0;
        return kAviErrBufferTooSmall;
    }
    owner_.file().readExact(e.position + 8, buffer, e.size);
    return kAviErrOk;
}

uint32_t AVIReadStream::readAudio(int64_t first, int32_t count, void* buffer, int64_t bufferSize,
                                  int64_t* bytes, int64_t* samples) const {
    // The block just past the last whole one is let through for a partial tail: with 1003 bytes in
    // blocks of 4, first = 250 reaches the last 3 bytes.
    if (first < 0 || first > totalBytes_ / blockSize_) return kAviErrOk;
    const int64_t offset = first * blockSize_;
    int64_t wanted;
    if (count == kAviStreamReadConvenient) {
        // The rest of the chunk holding offset in whole blocks, at least one; the
        // stream's last bytes come too when they do not fill a block (compressed
        // audio whose block alignment is not a byte count of its frames).
        if (offset >= totalBytes_) return kAviErrOk;
        // Finds the last chunk starting at or before offset. Empty chunks share their start with
        // the next one, so this lands on the one that has the bytes.
        size_t c = size_t(std::upper_bound(chunkStart_.begin(), chunkStart_.end(), offset) -
                          chunkStart_.begin() - 1);
        // With 30 bytes left in the chunk and blocks of 4, 28 are wanted; with 2 left, a full
        // block of 4 is, and copyBytes takes the rest from the next chunk.
        int64_t rest = chunkStart_[c] + index_[c].size - offset;
        wanted =
            std::min(std::max<int64_t>(rest / blockSize_, 1) * blockSize_, totalBytes_ - offset);
    } else {
        if (count <= 0 || first >= length_) return kAviErrOk;
        // An explicit count is limited to whole blocks, so the partial tail comes only through the
        // convenient mode.
        wanted = std::min(int64_t(count), length_ - first) * blockSize_;
    }
    *bytes = wanted;
    *samples = (wanted + blockSize_ - 1) / blockSize_;
    // The sample count above is rounded up, so a 3-byte tail counts as one sample and a caller
    // advancing by it moves past the end.
    if (!buffer) return kAviErrOk;
    if (wanted > bufferSize) {
        *bytes = *samples = 0;
        return kAviErrBufferTooSmall;
    }
    if (copyBytes(offset, static_cast<uint8_t*>(buffer), size_t(wanted)) != size_t(wanted))
        return kAviErrFileRead;
    return kAviErrOk;
}

// Joins data across chunks, leaving out their headers. Returns less than size only when the index
// runs out; a failed file read throws and is caught in read().
size_t AVIReadStream::copyBytes(int64_t offset, uint8_t* out, size_t size) const {
    size_t c = size_t(std::upper_bound(chunkStart_.begin(), chunkStart_.end(), offset) -
                      chunkStart_.begin() - 1);
    size_t done = 0;
    for (; done < size && c < index_.size(); ++c) {
        // Non-zero only in the first chunk: offset 90 and size 30 over chunks of 100 and 50 bytes
        // take 10 bytes from position 90, then 20 from position 0.
        int64_t within = offset + int64_t(done) - chunkStart_[c];
        size_t take = std::min<size_t>(size - done, size_t(index_[c].size - within));
        owner_.file().readExact(index_[c].position + 8 + within, out + done, take);
        done += take;
    }
    return done;
}

}  // namespace morvane
