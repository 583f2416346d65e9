/*
 * Reads a program file pack by pack and records what a pack holds, where the video sequences start
 * and which Layer II frames the sound bytes belong to. scanProgram locates a pack's first packet
 * and hands its payload to a video or an audio scanner, and both write into the caller's
 * ProgramScan. The scanners carry state from one call to the next, because start codes, frame
 * headers and frames can straddle packets, so packs must be fed in file order. GOP times stay
 * frame counts until the whole file is read, then are divided by the picture rate.
 */
#include "disc/cd/program_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "disc/cd/cd_sector.h"
#include "disc/cd/packet.h"

namespace morvane::disc {
namespace {

// Indexed by the 4-bit rate code of an MPEG sequence header. Entry 0 is a filler: finishCode takes
// codes 1 to 8 and leaves the rate alone for others.
constexpr double kPictureRates[] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                    50, 60000.0 / 1001, 60};

// Start codes of the video payload, followed across packets: each code is
// credited to the pack where its first byte lies.
class VideoScanner {
public:
    explicit VideoScanner(ProgramScan& scan) : scan_(scan) {}
    // Frames shown: a picture shows two fields, three when it repeats its
    // first field (film with pulldown).
    double frames() const { return fields_ / 2.0; }

    void feed(const uint8_t* p, size_t n, uint32_t pack) {
        for (size_t i = 0; i < n; ++i) byte(p[i], pack);
    }

private:
    void byte(uint8_t b, uint32_t pack) {
        if (pending_) {  // bytes after a start code that the code needs
            tail_[tailUsed_++] = b;
            if (tailUsed_ == needed_) finishCode();
            return;
        }
        if (zeros_ >= 2 && b == 1) {
            // zeroPacks_ holds the packs of the last two zero bytes, so its older entry is where
            // 00 00 01 began, even when the code is split between two packs.
            codePack_ = zeroPacks_[0];
            startCode();
        }
        if (b == 0) {
            zeroPacks_[0] = zeroPacks_[1];
            zeroPacks_[1] = pack;
            ++zeros_;
        } else {
            zeros_ = 0;
        }
    }
    void startCode() {
        pending_ = true;
        tailUsed_ = 0;
        needed_ = 1;  // the code's own byte; a sequence header needs its rate too
        zeros_ = 0;
    }
    void finishCode() {
        if (needed_ == 1) {
            // The code byte stays in tail_[0], so raising needed_ to 5 gathers four more bytes and
            // finishCode then runs a second time for the same code.
            code_ = tail_[0];
            if (code_ == 0xB3 || code_ == 0xB5) {
                needed_ = 5;  // size and aspect, then the rate code; an extension's flags
                return;
            }
            if (code_ == 0x00) fields_ += 2;
        } else if (code_ == 0xB3) {
            const int rate = tail_[4] & 0x0F;
            if (rate >= 1 && rate <= 8) scan_.pictureRate = kPictureRates[rate];
            scan_.gops.push_back({codePack_, frames()});
        } else if (code_ == 0xB5) {
            const bool pictureCoding = (tail_[1] >> 4) == 8, frame = (tail_[3] & 3) == 3;
            if (pictureCoding && frame && (tail_[4] & 2)) ++fields_;  // repeat_first_field
        }
        pending_ = false;
    }

    ProgramScan& scan_;
    int zeros_ = 0;
    uint32_t zeroPacks_[2] = {0, 0};
    uint32_t codePack_ = 0;
    bool pending_ = false;
    int tailUsed_ = 0, needed_ = 0;
    uint8_t tail_[8] = {};
    uint8_t code_ = 0;
    uint64_t fields_ = 0;
};

// The audio payload followed frame by frame across packets: each pack notes
// which frames its bytes belong to.
class AudioScanner {
public:
    explicit AudioScanner(SoundScan& sound) : sound_(sound) {}
    bool broken() const { return broken_; }

    // Walks the payload from frame start to frame start, with rest_ carrying an unfinished frame
    // into the next call. With 800-byte frames and 2000-byte payloads, the first pack gets frames
    // 0 to 2 and lead 0, and leaves 400 bytes of frame 2 to come. The second gets firstFrame 2,
    // lead 400 and lastFrame 4, and ends exactly with that frame, so the third starts at frame 5
    // with lead 0.
    void feed(const uint8_t* p, size_t n, uint32_t pack, int64_t pts) {
        if (broken_ || n == 0) return;
        if (frame_ < 0 && pts >= 0) sound_.firstPts = double(pts);
        AudioPack a;
        a.pack = pack;
        a.firstFrame = uint32_t(std::max<int64_t>(frame_, 0));
        a.lead = uint32_t(n);
        size_t at = 0;
        while (at < n && !broken_) {
            if (headerSeen_ > 0) {  // a header begun in the previous packet
                at = finishHeader(p, n, at);
                continue;
            }
            if (rest_ >= n - at) {
                rest_ -= n - at;
                break;
            }
            at += rest_;
            rest_ = 0;
            ++frame_;  // a frame starts here
            if (a.lead == n) {
                a.lead = uint32_t(at);
                if (at == 0) a.firstFrame = uint32_t(frame_);
            }
            at = finishHeader(p, n, at);
        }
        a.lastFrame = uint32_t(std::max<int64_t>(frame_, 0));
        sound_.packs.push_back(a);
    }

private:
    // Gathers the frame header's first 3 bytes, then skips to the frame's end.
    size_t finishHeader(const uint8_t* p, size_t n, size_t at) {
        while (headerSeen_ < 3 && at < n) header_[headerSeen_++] = p[at++];
        // The packet ended inside the header; headerSeen_ stays above 0 so that the next feed()
        // resumes here.
        if (headerSeen_ < 3) return at;
        const AudioFrameSize frame = audioFrameOf(header_);
        // A size of 0 means no Layer II header. The test also keeps the unsigned subtraction below
        // from wrapping round.
        broken_ = frame.bytes < 3;
        if (!broken_ && sound_.frameTicks == 0)
            sound_.frameTicks = 1152 * 90000.0 / frame.sampleRate;
        rest_ = broken_ ? 0 : frame.bytes - 3;
        headerSeen_ = 0;
        return at;
    }

    SoundScan& sound_;
    int64_t frame_ = -1;
    size_t rest_ = 0;  // bytes of the current frame still to come
    uint8_t header_[3] = {};
    size_t headerSeen_ = 0;
    bool broken_ = false;
};

PackKind kindOf(uint8_t id) {
    if (id >= 0xE0 && id <= 0xEF) return PackKind::Video;
    if (id >= 0xC0 && id <= 0xDF) return PackKind::Audio;
    return PackKind::Empty;
}

}  // namespace

bool scanProgram(const std::string& path, ProgramScan& scan, std::string& error) {
    scan = ProgramScan{};
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        error = "Unable to open program file " + path + ": " + std::strerror(errno) + ".";
        return false;
    }
    VideoScanner video(scan);
    AudioScanner audio(scan.sound);
    int64_t firstVideoPts = -1;
    uint8_t pack[kForm2DataSize];
    size_t got = 0;
    while ((got = std::fread(pack, 1, sizeof pack, f.get())) == sizeof pack) {
        const uint32_t index = uint32_t(scan.packs.size());
        Packet k;
        const bool found = firstPacket(pack, got, k);
        scan.packs.push_back(found ? kindOf(k.id) : PackKind::Empty);
        const int64_t pts = found ? packetPts(pack, k) : -1;
        if (scan.packs.back() == PackKind::Video) {
            video.feed(pack + k.start + k.header, k.length - k.header, index);
            // Packets carry pictures in decoding order, and B pictures are shown before a
            // reference picture sent ahead of them, so the lowest stamp is taken, not the first.
            if (pts >= 0 && (firstVideoPts < 0 || pts < firstVideoPts)) firstVideoPts = pts;
        }
        if (scan.packs.back() == PackKind::Audio)
            audio.feed(pack + k.start + k.header, k.length - k.header, index, pts);
        // Overwritten for each pack, so the value left after the loop is that of the last one.
        scan.programEnd = std::memcmp(pack + sizeof pack - 4, "\0\0\1\xB9", 4) == 0;
    }
    // The loop ends on a short read: got is 0 at a clean end of file, while a remainder means the
    // size is no multiple of the pack size.
    if (std::ferror(f.get()) || got != 0 || scan.packs.empty()) {
        error = "The program file " + path + " is not made of 2324-byte sectors.";
        return false;
    }
    if (scan.pictureRate <= 0 || scan.gops.empty()) {
        error = "The program file " + path + " holds no MPEG video sequence.";
        return false;
    }
    if (audio.broken()) {
        error = "The sound of program file " + path + " is not Layer II frames one after another.";
        return false;
    }
    scan.firstVideoPts = double(std::max<int64_t>(firstVideoPts, 0));
    for (GopStart& g : scan.gops) g.seconds /= scan.pictureRate;
    scan.seconds = video.frames() / scan.pictureRate;
    return true;
}

}  // namespace morvane::disc
