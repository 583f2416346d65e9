/*
 * Builds an AVI file front to back, with end_ as the next write position and placeholder sizes
 * patched later through positioned writes. The first writeChunk writes provisional headers, and
 * chunks then append to the current RIFF while being recorded per stream for the indexes. With
 * OpenDML, a full segment is closed by endSegment and followed by startSegment. close() ends the
 * last segment, then rebuilds the header list with the final counts and writes it over the first
 * one, which works only because its length does not depend on those counts.
 */
#include "avi_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace kavelo {
namespace {

// The super-index is always written with this many entries, so its chunk body stays at 24 + 256 *
// 16 = 4120 bytes and the headers can be overwritten in place. It also caps how many segments may
// hold chunks of one stream.
constexpr uint32_t kSuperIndexEntries = 256;
constexpr uint32_t kAviIfKeyFrame = 0x10;

constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(uint8_t x) {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(uint32_t x) { return u8(uint8_t(x)).u8(uint8_t(x >> 8)); }
    Bytes& u32(uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
    Bytes& u64(uint64_t x) { return u32(uint32_t(x)).u32(uint32_t(x >> 32)); }
    Bytes& append(const std::vector<uint8_t>& b) {
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& chunk(uint32_t fcc, const std::vector<uint8_t>& body) {
        // The size field leaves out the pad byte: a 5-byte body stores 5 but takes 14 bytes with
        // header and padding.
        u32(fcc).u32(uint32_t(body.size())).append(body);
        if (body.size() & 1) u8(0);
        return *this;
    }
    Bytes& list(uint32_t type, const std::vector<uint8_t>& body) {
        // The LIST size counts the four bytes of the type as well as the body.
        u32(fourcc("LIST")).u32(uint32_t(body.size() + 4)).u32(type).append(body);
        return *this;
    }
};

// Bytes of one sample across all channels, with bits rounded up to whole bytes: 16-bit stereo
// gives 2 * 2 = 4.
uint32_t blockAlign(const AviAudioFormat& f) { return f.channels * ((f.bitsPerSample + 7) / 8); }

// Puts the stream number as two hex digits before the kind, first character in the lowest byte:
// stream 1 with "wb" becomes "01wb".
uint32_t streamFourcc(int number, const char (&kind)[3]) {
    const char* hex = "0123456789abcdef";
    return uint32_t(uint8_t(hex[number / 16])) | uint32_t(uint8_t(hex[number % 16])) << 8 |
           uint32_t(uint8_t(kind[0])) << 16 | uint32_t(uint8_t(kind[1])) << 24;
}

}  // namespace

AviWriter::~AviWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool AviWriter::open(const std::string& path, const AviWriterOptions& options) {
    options_ = options;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

int AviWriter::addVideoStream(const AviVideoFormat& format) {
    Stream s{};
    s.video = true;
    s.videoFormat = format;
    s.fcc = streamFourcc(int(streams_.size()), format.compression == 0 ? "db" : "dc");
    streams_.push_back(s);
    return int(streams_.size()) - 1;
}

int AviWriter::addAudioStream(const AviAudioFormat& format) {
    Stream s{};
    s.video = false;
    s.audioFormat = format;
    s.fcc = streamFourcc(int(streams_.size()), "wb");
    streams_.push_back(s);
    return int(streams_.size()) - 1;
}

bool AviWriter::put(int64_t position, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, position + int64_t(done));
        // failed_ stays set, so close() reports failure even if the caller ignored this result.
        if (n <= 0) return !(failed_ = true);
        done += size_t(n);
    }
    return true;
}

std::vector<uint8_t> AviWriter::streamList(const Stream& s) const {
    Bytes strh, strf;
    uint32_t scale, rate, length, sampleSize, handler = 0;
    if (s.video) {
        const AviVideoFormat& f = s.videoFormat;
        scale = f.scale, rate = f.rate, length = uint32_t(s.totalChunks), sampleSize = 0;
        handler = f.compression == 0 ? fourcc("DIB ") : f.compression;
        // Rows are padded to 4 bytes: 350 pixels at 24 bits are 8400 bits, which round up to 263
        // words, or 1052 bytes.
        uint32_t stride = ((uint32_t(f.width) * f.bitCount + 31) / 32) * 4;
        strf.u32(40).u32(uint32_t(f.width)).u32(uint32_t(f.height)).u16(1).u16(f.bitCount);
        strf.u32(f.compression).u32(stride * uint32_t(std::abs(f.height))).u32(0).u32(0);
        strf.u32(uint32_t(f.palette.size() / 4)).u32(0);
        strf.v.insert(strf.v.end(), f.palette.begin(), f.palette.end());
    } else {
        const AviAudioFormat& f = s.audioFormat;
        scale = 1, rate = f.sampleRate, sampleSize = blockAlign(f);
        // Audio length counts sample blocks, not chunks as for video.
        length = uint32_t(s.totalBytes / sampleSize);
        strf.u16(f.formatTag).u16(f.channels).u32(f.sampleRate).u32(f.sampleRate * sampleSize);
        strf.u16(sampleSize).u16(f.bitsPerSample).u16(0);
    }
    strh.u32(fourcc(s.video ? "vids" : "auds")).u32(handler).u32(0).u16(0).u16(0).u32(0);
    strh.u32(scale).u32(rate).u32(0).u32(length).u32(0).u32(0xFFFFFFFF).u32(sampleSize);
    if (s.video) {
        strh.u16(0)
            .u16(0)
            .u16(uint32_t(s.videoFormat.width))
            .u16(uint32_t(std::abs(s.videoFormat.height)));
    } else {
        strh.u64(0);
    }
    // The full header is 56 bytes; min() lets strhBytes shorten it but never pad it beyond that.
    strh.v.resize(std::min<size_t>(strh.v.size(), options_.strhBytes));

    Bytes body;
    body.chunk(fourcc("strh"), strh.v).chunk(fourcc("strf"), strf.v);
    if (options_.openDml) {
        Bytes indx;
        indx.u16(4).u8(0).u8(0).u32(uint32_t(s.superIndex.size())).u32(s.fcc).u32(0).u32(0).u32(0);
        for (uint32_t i = 0; i < kSuperIndexEntries; ++i) {
            // Unused slots are written as zeros to keep the chunk length fixed.
            IndexChunk e = i < s.superIndex.size() ? s.superIndex[i] : IndexChunk{0, 0, 0};
            indx.u64(uint64_t(e.position)).u32(e.size).u32(e.duration);
        }
        body.chunk(fourcc("indx"), indx.v);
    }
    return Bytes().list(fourcc("strl"), body.v).v;
}

std::vector<uint8_t> AviWriter::headerList() const {
    const Stream* video = nullptr;
    for (const auto& s : streams_) {
        if (s.video && !video) video = &s;
    }
    uint32_t usPerFrame = video ? uint32_t(1000000.0 * video->videoFormat.scale /
                                           std::max<uint32_t>(video->videoFormat.rate, 1))
                                : 40000;
    // With OpenDML the main header counts only the frames of the first RIFF; the total goes into
    // 'dmlh' below.
    int64_t frames = video ? (options_.openDml ? video->firstRiffChunks : video->totalChunks) : 0;
    Bytes avih;
    avih.u32(usPerFrame).u32(0).u32(0);
    avih.u32(options_.index == AviIndexMode::kNone ? 0 : 0x10);
    avih.u32(uint32_t(frames)).u32(0).u32(uint32_t(streams_.size())).u32(0);
    avih.u32(video ? uint32_t(video->videoFormat.width) : 0);
    avih.u32(video ? uint32_t(std::abs(video->videoFormat.height)) : 0);
    avih.u32(0).u32(0).u32(0).u32(0);

    Bytes body;
    body.chunk(fourcc("avih"), avih.v);
    for (const auto& s : streams_) body.append(streamList(s));
    if (options_.openDml) {
        Bytes dmlh;
        dmlh.u32(video ? uint32_t(video->totalChunks) : 0);
        dmlh.v.resize(248);
        body.list(fourcc("odml"), Bytes().chunk(fourcc("dmlh"), dmlh.v).v);
    }
    return Bytes().list(fourcc("hdrl"), body.v).v;
}

bool AviWriter::writeHeaders() {
    std::vector<uint8_t> hdrl = headerList();
    Bytes head;
    head.u32(fourcc("RIFF")).u32(0).u32(fourcc("AVI ")).append(hdrl);
    // Also where the 'movi' LIST begins. close() compares against this value before it overwrites
    // the headers.
    headerBytes_ = int64_t(head.v.size());
    riffPosition_ = 0;
    moviPosition_ = headerBytes_;
    head.u32(fourcc("LIST")).u32(0).u32(fourcc("movi"));
    end_ = int64_t(head.v.size());
    started_ = true;
    return put(0, head.v);
}

bool AviWriter::writeChunk(int stream, const void* data, uint32_t size, bool keyFrame) {
    if (stream < 0 || stream >= int(streams_.size()) || fd_ < 0) return false;
    // From here on the stream list must not change: another stream would lengthen the header list
    // and make close() fail its length check.
    if (!started_ && !writeHeaders()) return false;
    Stream& s = streams_[size_t(stream)];
    // Opens a new RIFF when this chunk would pass the limit. The second test requires something
    // beyond the 12-byte 'movi' header, so a chunk larger than the limit still gets written
    // instead of opening empty segments.
    if (options_.openDml && end_ + 8 + int64_t(size) - moviPosition_ > options_.riffLimit &&
        end_ > moviPosition_ + 12) {
        if (!endSegment() || !startSegment()) return false;
    }
    Bytes head;
    head.u32(s.fcc).u32(size);
    if (!put(end_, head.v)) return false;
    if (data) {
        const auto* p = static_cast<const uint8_t*>(data);
        if (!put(end_ + 8, std::vector<uint8_t>(p, p + size))) return false;
    }
    Chunk c{end_, size, keyFrame};
    s.segmentChunks.push_back(c);
    // The 'idx1' index covers the first RIFF only, so later chunks are not added to it.
    if (segments_ == 0) {
        oldIndex_.push_back(c);
        oldIndexStream_.push_back(stream);
        ++s.firstRiffChunks;
    }
    ++s.totalChunks;
    s.totalBytes += size;
    // The pad byte is skipped, not written; the gap reads as zero once the file extends past it.
    end_ += 8 + int64_t(size) + (size & 1);
    return true;
}

bool AviWriter::writeStandardIndexes() {
    for (auto& s : streams_) {
        if (s.segmentChunks.empty()) continue;
        if (s.superIndex.size() >= kSuperIndexEntries) return !(failed_ = true);
        Bytes ix;
        int64_t base = moviPosition_;
        ix.u16(2).u8(0).u8(1).u32(uint32_t(s.segmentChunks.size())).u32(s.fcc);
        ix.u64(uint64_t(base)).u32(0);
        uint32_t duration = 0;
        for (const Chunk& c : s.segmentChunks) {
            // Entries point at the chunk data, 8 bytes past its header, relative to the 'movi'
            // LIST. The top bit of the size marks a chunk that is not a key frame.
            ix.u32(uint32_t(c.position + 8 - base)).u32(c.size | (c.keyFrame ? 0 : 0x80000000u));
            // Durations are in the stream's own units: frames for video, sample blocks for audio.
            duration += s.video ? 1 : c.size / blockAlign(s.audioFormat);
        }
        // "ix" followed by the stream's two digits.
        uint32_t ixFourcc = uint32_t('i') | uint32_t('x') << 8 | (s.fcc & 0xFFFF) << 16;
        std::vector<uint8_t> bytes = Bytes().chunk(ixFourcc, ix.v).v;
        s.superIndex.push_back({end_, uint32_t(bytes.size()), duration});
        if (!put(end_, bytes)) return false;
        end_ += int64_t(bytes.size());
        s.segmentChunks.clear();
    }
    return true;
}

bool AviWriter::writeOldIndex() {
    Bytes idx1;
    for (size_t i = 0; i < oldIndex_.size(); ++i) {
        const Chunk& c = oldIndex_[i];
        // Relative offsets count from the 'movi' type field, so the first chunk, 12 bytes after
        // the LIST header begins, gets offset 4.
        int64_t offset = options_.index == AviIndexMode::kAbsolute
                             ? c.position
                             : c.position - (moviPosition_ + 8);
        idx1.u32(streams_[size_t(oldIndexStream_[i])].fcc).u32(c.keyFrame ? kAviIfKeyFrame : 0);
        idx1.u32(uint32_t(offset)).u32(c.size);
    }
    std::vector<uint8_t> bytes = Bytes().chunk(fourcc("idx1"), idx1.v).v;
    if (!put(end_, bytes)) return false;
    end_ += int64_t(bytes.size());
    return true;
}

bool AviWriter::endSegment() {
    // The standard indexes belong inside the 'movi' LIST, so they must be written before its size
    // is patched. 'idx1' follows the LIST, and the RIFF size comes last because it covers both.
    if (options_.openDml && !writeStandardIndexes()) return false;
    if (!put(moviPosition_ + 4, Bytes().u32(uint32_t(end_ - moviPosition_ - 8)).v)) return false;
    if (segments_ == 0) {
        for (auto& s : streams_) s.segmentChunks.clear();
        if (options_.index != AviIndexMode::kNone && !writeOldIndex()) return false;
    }
    ++segments_;
    return put(riffPosition_ + 4, Bytes().u32(uint32_t(end_ - riffPosition_ - 8)).v);
}

bool AviWriter::startSegment() {
    riffPosition_ = end_;
    moviPosition_ = end_ + 12;
    Bytes head;
    head.u32(fourcc("RIFF")).u32(0).u32(fourcc("AVIX"));
    head.u32(fourcc("LIST")).u32(0).u32(fourcc("movi"));
    // 12 bytes of RIFF header plus 12 bytes of 'movi' LIST header.
    end_ += 24;
    return put(riffPosition_, head.v);
}

bool AviWriter::close() {
    if (fd_ < 0) return false;
    if (!started_ && !writeHeaders()) return false;
    bool ok = endSegment();
    // Must follow endSegment, which fills the super-indexes that the header list contains.
    std::vector<uint8_t> hdrl = headerList();
    ok = ok && int64_t(hdrl.size()) + 12 == headerBytes_ && put(12, hdrl);
    // Extends the file over a trailing hole or pad byte that was never written.
    ok = ok && ::ftruncate(fd_, end_) == 0;
    // The descriptor is closed first in the expression, so it is released even when an earlier
    // step failed.
    ok = ::close(fd_) == 0 && ok && !failed_;
    fd_ = -1;
    return ok;
}

}  // namespace kavelo
