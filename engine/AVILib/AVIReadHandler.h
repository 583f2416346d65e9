// The engine's AVI parser: RIFF walk, stream lists, 'idx1' and OpenDML
// indexes (with "AVIX" extensions and 64-bit positions), index rebuild by
// scanning damaged or indexless files, and reads by sample number.
// Failures are exceptions of the MyError family.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "AVILib/File64.h"
#include "AVILib/riff_types.h"

namespace morvane {

struct AVIIndexEntry {
    int64_t position;  // of the chunk header; the data follows 8 bytes later
    uint32_t size;
    bool keyFrame;
};

// Stream read answers, as the AVI file library gives them.
constexpr uint32_t kAviErrOk = 0;
constexpr uint32_t kAviErrFileRead = 0x8004406C;
constexpr uint32_t kAviErrBufferTooSmall = 0x8004406D;
// A read count asking for the size of the next convenient piece.
constexpr int32_t kAviStreamReadConvenient = -1;

class AVIReadHandler;

class AVIReadStream {
public:
    AVIReadStream(const AVIReadHandler& owner, const AVIStreamHeader& header);

    const AVIStreamHeader& header() const { return header_; }
    const std::vector<uint8_t>& format() const { return format_; }
    const std::vector<AVIIndexEntry>& index() const { return index_; }
    bool isAudio() const { return header_.fccType == makeFourcc("auds"); }
    bool isVideo() const { return header_.fccType == makeFourcc("vids"); }
    bool everyFrameIsKey() const { return everyFrameKey_; }
    int64_t start() const { return header_.dwStart; }
    int64_t length() const { return length_; }  // blocks for audio, chunks for video
    uint32_t blockSize() const { return blockSize_; }
    int64_t totalBytes() const { return totalBytes_; }
    AVIStreamInfo info() const;

    // Reads count samples from sample first (numbered from start()). Audio
    // samples are blocks; a video sample is one chunk. A null buffer with
    // count kAviStreamReadConvenient asks for the size of the next piece
    // (the rest of the current chunk). Returns kAviErrOk, kAviErrBufferTooSmall
    // when the request does not fit, or kAviErrFileRead.
    uint32_t read(int64_t first, int32_t count, void* buffer, int64_t bufferSize, int64_t* bytes,
                  int64_t* samples) const;
    // The bytes of chunk i as stored (a packet of compressed sound); false past
    // the end or on a read failure.
    bool readChunk(size_t i, std::vector<uint8_t>& out) const;
    // Index position of the nearest key frame at or before chunk i (i itself when
    // every frame is key), or -1.
    int64_t keyFrameBefore(int64_t i) const;

private:
    friend class AVIReadHandler;
    friend struct AVIIndexBuilder;
    void finish();  // totals, block size, key-frame list
    uint32_t readAudio(int64_t first, int32_t count, void* buffer, int64_t bufferSize,
                       int64_t* bytes, int64_t* samples) const;
    uint32_t readVideo(int64_t first, void* buffer, int64_t bufferSize, int64_t* bytes,
                       int64_t* samples) const;
    size_t copyBytes(int64_t offset, uint8_t* out, size_t size) const;

    const AVIReadHandler& owner_;
    AVIStreamHeader header_;
    std::vector<uint8_t> format_;
    bool everyFrameKey_ = false;
    std::vector<AVIIndexEntry> index_;
    bool hasOpenDmlIndex_ = false;
    bool indexBroken_ = false;
    std::vector<int64_t> chunkStart_;  // audio: stream byte offset of each chunk
    std::vector<int64_t> keyFrames_;   // video: index positions of key frames
    int64_t totalBytes_ = 0;
    int64_t length_ = 0;
    uint32_t blockSize_ = 1;
};

class AVIReadHandler {
public:
    // Opens and parses path; throws MyError (or a subclass).
    static std::unique_ptr<AVIReadHandler> create(const char* path);

    AVIReadStream* getStream(uint32_t fccType, int index) const;
    const AVIMainHeader& mainHeader() const { return main_; }
    int streamCount() const { return int(streams_.size()); }
    bool isDamaged() const { return damaged_; }
    const File64& file() const { return file_; }

private:
    friend struct AVIIndexBuilder;
    explicit AVIReadHandler(const char* path) : file_(path) {}
    void parse();
    // Walks the chunks of [position, end); false once the walk is to stop.
    bool walk(int64_t position, int64_t end, int depth);
    bool walkList(int64_t position, uint32_t size, int depth);
    void parseStreamList(int64_t position, int64_t end);
    bool anyOpenDmlIndex() const;
    bool allStreamsHaveOpenDmlIndex() const;

    File64 file_;
    std::vector<std::unique_ptr<AVIReadStream>> streams_;
    AVIMainHeader main_{};
    std::vector<uint8_t> segment_;
    int64_t moviPosition_ = -1;  // first byte after the 'movi' list type
    int64_t moviSize_ = 0;
    bool damaged_ = false;
    bool oldIndexUsable_ = false;
};

}  // namespace morvane
