/*
 * Reads a title's program stream sector by sector and records its video object units, their times,
 * the ends of their reference pictures, and the video and audio formats. scanTitle opens a unit at
 * each navigation pack, readPack splits a sector into packets, VideoFollower takes the video
 * payloads and noteAudio the audio ones. The follower writes into the scan's last unit, so a unit
 * must be closed before the next is added. Time comes from counting fields, with a single time
 * stamp as the origin.
 */
#include "disc/dvd/vob_scan.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/progress.h"

namespace morvane {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Joins the 33 bits of a time stamp from five bytes and drops the marker bits between them.
int64_t readPts(const uint8_t* p) {
    return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
           (int64_t(p[3]) << 7) | (p[4] >> 1);
}

// The clock reference's base in 90 kHz ticks, cut to its low 32 bits; the 27 MHz extension is left
// out.
uint32_t readScr(const uint8_t* p) {
    const int64_t base = (int64_t(p[0] & 0x38) << 27) | (int64_t(p[0] & 0x03) << 28) |
                         (int64_t(p[1]) << 20) | (int64_t(p[2] & 0xF8) << 12) |
                         (int64_t(p[2] & 0x03) << 13) | (int64_t(p[3]) << 5) | (p[4] >> 3);
    return static_cast<uint32_t>(base);
}

// Follows the video elementary stream across packets: picture starts, their
// types, the fields each shows (three for a repeated first field: film with
// pulldown) and the sector where each reference picture's last byte lies.
// Unit times count the fields shown from the first unit's start, so that a
// unit ends exactly where the next begins at any pulldown.
class VideoFollower {
public:
    explicit VideoFollower(TitleScan& scan) : scan_(scan) {}

    // The last of scan.vobus has just begun.
    void startVobu() {
        fields_.clear();
        firstTr_ = pictureTr_ = -1;
    }
    // A packet's payload in sector; pts: the packet's PTS, -1 without.
    void feed(const uint8_t* data, int32_t size, int64_t sector, int64_t pts) {
        // Kept for a first picture that starts in this payload. The byte state lives on between
        // calls, so a start code or header may be split across packets.
        packetPts_ = pts;
        for (int32_t i = 0; i < size; ++i) byte(data[i], sector);
    }
    void finish() {
        endPicture();
        closeVobu();
    }
    void closeVobu() {
        if (scan_.vobus.empty()) return;
        Vobu& v = scan_.vobus.back();
        // A unit without a time stamp at its first picture gets no times here and adds nothing to
        // the count.
        if (firstPts_ >= 0) {
            // Shown from temporal reference 0 to the highest one.
            int64_t before = 0, fields = 0;
            for (size_t tr = 0; tr < fields_.size(); ++tr) {
                if (int32_t(tr) < firstTr_) before += fields_[tr];
                fields += fields_[tr];
            }
            // Pictures come in coding order, so the first one may be shown later than others. With
            // a first reference of 2 after two pictures of two fields each, at 3003 ticks a frame,
            // the unit starts 4 * 3003 / 2 = 6006 ticks before the stamp.
            if (!timed_) origin_ = firstPts_ - ticksOf(before);
            timed_ = true;
            // Both ends derive from the running total, so halving an odd number of ticks never
            // adds up to a drift.
            v.startPts = origin_ + ticksOf(shownFields_);
            shownFields_ += fields;
            v.endPts = origin_ + ticksOf(shownFields_);
        }
        firstPts_ = -1;
    }

private:
    int64_t ticksOf(int64_t fields) const { return fields * scan_.framePts / 2; }
    void byte(uint8_t b, int64_t sector) {
        // Collects the bytes asked for after a start code; the same bytes still pass through the
        // search below.
        if (pending_ > 0) {
            header_[headerNeed_ - pending_] = b;
            if (--pending_ == 0) headerDone();
        }
        const bool code = zeros_ >= 2 && b == 1;
        zeros_ = b == 0 ? zeros_ + 1 : 0;
        // The picture before a start code ends at the byte before its 00 00 01:
        // three bytes before this one.
        const int64_t beforeCode = lastSector_[2];
        lastSector_[2] = lastSector_[1];
        lastSector_[1] = lastSector_[0];
        lastSector_[0] = sector;
        if (!code) return;
        codeEndSector_ = beforeCode;
        // The next byte is the code's id; headerDone then decides how many more are needed.
        pending_ = headerNeed_ = 1;
        inCode_ = true;
    }
    // Called twice for the codes of interest: first with the id, where it asks for 2 or 4 more
    // bytes, then with those bytes, where what_ tells which header they belong to.
    void headerDone() {
        if (inCode_) {
            inCode_ = false;
            const uint8_t id = header_[0];
            // A picture ends at the next picture, sequence header, group or sequence end. Slices
            // and extensions belong to it and leave it open.
            if (id == 0x00 || id == 0xB3 || id == 0xB8 || id == 0xB7) {
                // Before the start code came the previous byte.
                endPictureAt(codeEndSector_);
            }
            if (id == 0xB7 && !scan_.vobus.empty()) scan_.vobus.back().sequenceEnd = true;
            if (id == 0x00) {
                pending_ = headerNeed_ = 2;
                what_ = 0;
            } else if (id == 0xB3) {
                pending_ = headerNeed_ = 4;
                what_ = 1;
            } else if (id == 0xB5) {
                pending_ = headerNeed_ = 4;
                what_ = 2;
            }
            return;
        }
        if (what_ == 2) {
            noteExtension();
            return;
        }
        if (what_ == 0) {
            // Ten bits of temporal reference, then three of type: 00 8F gives reference 2 and type
            // 1.
            const int32_t tr = (header_[0] << 2) | (header_[1] >> 6);
            const int32_t type = (header_[1] >> 3) & 7;
            if (size_t(tr) >= fields_.size()) fields_.resize(tr + 1, 0);
            // Two fields until the picture's coding extension, which follows, says otherwise.
            fields_[tr] = 2;
            pictureTr_ = tr;
            if (firstTr_ < 0) {
                firstTr_ = tr;
                firstPts_ = packetPts_;
            }
            inReference_ = type == 1 || type == 2;
            // Before the first unit no picture is opened, so the index below, which wraps when
            // there are no units, is not used.
            open_ = !scan_.vobus.empty();
            pictureVobu_ = scan_.vobus.size() - 1;
        } else {
            // Two 12-bit sizes: 2D 02 40 gives 720 by 576.
            scan_.width = (header_[0] << 4) | (header_[1] >> 4);
            scan_.height = ((header_[1] & 0x0F) << 8) | header_[2];
            scan_.wide = (header_[3] >> 4) == 3;
            const int32_t rate = header_[3] & 0x0F;
            scan_.pal = rate == 3;
            // Ticks of 90 kHz a frame: 3600 at 25 frames a second; other rates are taken as 29.97.
            scan_.framePts = rate == 3 ? 3600 : 3003;
        }
    }
    // A frame picture's coding extension: three fields with repeat_first_field.
    void noteExtension() {
        const bool pictureCoding = (header_[0] >> 4) == 8;
        const bool frame = (header_[2] & 3) == 3;
        if (pictureCoding && frame && pictureTr_ >= 0 && size_t(pictureTr_) < fields_.size())
            fields_[pictureTr_] = 2 + ((header_[3] >> 1) & 1);
    }
    // A picture belongs to the unit it starts in, wherever it ends.
    void endPictureAt(int64_t sector) {
        if (open_ && inReference_) {
            Vobu& v = scan_.vobus[pictureVobu_];
            // Zero marks a free slot. The first free one takes the end, counted from the unit's
            // start; reference pictures beyond the slots are not recorded.
            for (int32_t& end : v.refEnds) {
                if (end != 0) continue;
                end = static_cast<int32_t>(sector - v.start);
                break;
            }
        }
        // A group header and the picture after it both end the same picture; this keeps the second
        // from recording it again.
        open_ = false;
    }
    void endPicture() { endPictureAt(lastSector_[0]); }

    TitleScan& scan_;
    size_t pictureVobu_ = 0;
    int32_t zeros_ = 0;
    int64_t lastSector_[3] = {0, 0, 0};  // of the last bytes, the latest first
    int64_t codeEndSector_ = 0;
    uint8_t header_[4] = {};
    int32_t pending_ = 0, headerNeed_ = 0, what_ = 0;
    bool inCode_ = false, open_ = false, inReference_ = false;
    std::vector<int32_t> fields_;  // fields shown by temporal reference, in this unit
    int32_t firstTr_ = -1, pictureTr_ = -1;
    int64_t packetPts_ = -1, firstPts_ = -1;
    bool timed_ = false;
    int64_t origin_ = 0, shownFields_ = 0;  // the first unit's start; fields shown before this unit
};

// The payload points into the sector that was read, so it is valid until the next sector replaces
// it.
struct Packet {
    uint8_t id = 0;
    const uint8_t* payload = nullptr;
    int32_t size = 0;
    int64_t pts = -1;
};

// The packets of one pack; false when the sector is not an MPEG-2 pack.
bool readPack(const uint8_t* s, std::vector<Packet>& packets) {
    packets.clear();
    if (s[0] || s[1] || s[2] != 1 || s[3] != 0xBA || (s[4] & 0xC0) != 0x40) return false;
    // The low three bits of byte 13 count the stuffing bytes after the pack header.
    int32_t at = 14 + (s[13] & 7);
    while (at + 6 <= kDvdSector && !s[at] && !s[at + 1] && s[at + 2] == 1) {
        Packet p;
        p.id = s[at + 3];
        if (p.id == 0xB9) break;
        const int32_t length = (s[at + 4] << 8) | s[at + 5];
        const int32_t end = at + 6 + length;
        if (end > kDvdSector) return false;
        int32_t body = at + 6;
        // Video, audio and private stream 1 carry a PES header with flags and a length of its own;
        // the other packets' payload starts right after the packet length.
        if (p.id == 0xE0 || (p.id & 0xE0) == 0xC0 || p.id == 0xBD) {
            if (body + 3 > end) return false;
            if (s[body + 1] & 0x80) p.pts = readPts(s + body + 3);
            body += 3 + s[body + 2];
        }
        p.payload = s + body;
        p.size = end - body;
        if (p.size < 0) return false;
        // System headers are left out, so that a navigation pack counts as two packets in
        // scanTitle.
        if (p.id != 0xBB) packets.push_back(p);
        at = end;
    }
    return true;
}

// Notes the unit's first audio sector and, from the title's first audio packet alone, the stream
// and its channels.
void noteAudio(TitleScan& scan, const Packet& p, Vobu* vobu, int64_t sector) {
    int32_t stream = p.id;
    const uint8_t* data = p.payload;
    int32_t size = p.size;
    if (p.id == 0xBD) {
        if (size < 7) return;
        stream = data[0];
        if ((stream & 0xE0) == 0x20) return;  // a subpicture
        const bool lpcm = (stream & 0xF8) == 0xA0;
        if (lpcm && !scan.hasAudio) scan.channels = (data[5] & 7) + 1;
        // Skips the sub-stream header, which is longer for LPCM, to reach the audio itself.
        data += lpcm ? 7 : 4;
        size -= lpcm ? 7 : 4;
    }
    if (vobu && vobu->firstAudio == 0)
        vobu->firstAudio = static_cast<int32_t>(sector - vobu->start);
    if (scan.hasAudio) return;
    scan.hasAudio = true;
    scan.audioStream = stream;
    // Looks for the first frame header, as a packet may begin in the middle of a frame. The limit
    // leaves the seven bytes that the AC-3 test reads.
    for (int32_t i = 0; i + 7 <= size; ++i) {
        if (stream == 0xC0 && data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0) {
            scan.channels = (data[i + 3] >> 6) == 3 ? 1 : 2;
            return;
        }
        if ((stream & 0xF8) == 0x80 && data[i] == 0x0B && data[i + 1] == 0x77) {
            scan.channels = (data[i + 6] >> 5) == 1 ? 1 : 2;
            return;
        }
    }
}

}  // namespace

// Returns false after a message when the file cannot be used; scan may then be partly filled.
bool scanTitle(const std::string& path, TitleScan& scan) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        postMessage("Could not open file %s: %s", path.c_str(), systemReason(errno).c_str());
        return false;
    }
    scan = TitleScan{};
    scan.vobus.reserve(1024);
    VideoFollower video(scan);
    std::vector<Packet> packets;
    uint8_t sector[kDvdSector];
    int64_t index = 0;
    size_t got;
    while ((got = std::fread(sector, 1, kDvdSector, file.get())) == kDvdSector) {
        if (!readPack(sector, packets)) {
            postMessage("%s holds a sector (%lld) that is not an MPEG-2 pack.", path.c_str(),
                        static_cast<long long>(index));
            return false;
        }
        const bool navigation = packets.size() == 2 && packets[0].id == 0xBF;
        if (navigation) {
            // Closes the old unit while it is still the last; after the push its times would go to
            // the new one.
            video.closeVobu();
            Vobu v;
            v.start = index;
            v.scr = readScr(sector + 4);
            if (!scan.vobus.empty()) scan.vobus.back().last = index - 1;
            scan.vobus.push_back(v);
            video.startVobu();
        }
        // Taken anew for each sector, since adding a unit may move the vector's contents.
        Vobu* vobu = scan.vobus.empty() ? nullptr : &scan.vobus.back();
        for (const Packet& p : packets) {
            if (p.id == 0xE0) video.feed(p.payload, p.size, index, p.pts);
            if ((p.id & 0xE0) == 0xC0 || p.id == 0xBD) noteAudio(scan, p, vobu, index);
        }
        ++index;
    }
    // A remainder means the file does not end on a sector boundary, and a title must begin with a
    // navigation pack.
    if (got != 0 || scan.vobus.empty() || scan.vobus.front().start != 0) {
        postMessage("%s is not a DVD program stream with navigation packs.", path.c_str());
        return false;
    }
    // The last picture and unit have no successor to end them.
    video.finish();
    scan.sectors = index;
    scan.vobus.back().last = index - 1;
    return true;
}

}  // namespace morvane
