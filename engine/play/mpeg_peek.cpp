/*
 * Reads facts from the raw bytes of MPEG files without decoding them. For audio it scans the first
 * piece of the file for a valid frame header and takes the bit rate from it. For video it collects
 * the presentation time stamps in a piece at each end and subtracts the earliest of the first from
 * the latest of the last. Both work on at most 256 KiB per piece, so the cost does not grow with
 * the file.
 */
#include "play/mpeg_peek.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mux/stream_info.h"

namespace morvane {
namespace {

constexpr size_t kPeekBytes = 256 * 1024;
// Time stamps have 33 bits and count at 90 kHz, so they start again from 0 after about 26.5 hours.
constexpr int64_t kPtsWrap = int64_t(1) << 33;

// Up to size bytes at offset (from the end when fromEnd).
std::vector<uint8_t> readPiece(const char* path, size_t size, bool fromEnd) {
    std::vector<uint8_t> bytes;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // A file shorter than size is read whole from either end, so the first and last pieces may
    // overlap or be the same.
    const off_t start = fromEnd ? std::max<off_t>(end - off_t(size), 0) : 0;
    bytes.resize(size_t(std::min<off_t>(off_t(size), std::max<off_t>(end - start, 0))));
    const ssize_t got = bytes.empty() ? 0 : ::pread(fd, bytes.data(), bytes.size(), start);
    // A short or failed read leaves only the bytes that really arrived, possibly none.
    bytes.resize(got > 0 ? size_t(got) : 0);
    ::close(fd);
    return bytes;
}

// MPEG-2 and 2.5 ("lower sampling frequencies") bit rates in kbit/s.
uint32_t lowRateBitRate(uint32_t layer, uint32_t index) {
    static constexpr uint16_t kLayerI[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                             128, 144, 160, 176, 192, 224, 256};
    static constexpr uint16_t kLayerIIandIII[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                                    64, 80, 96, 112, 128, 144, 160};
    if (index >= 15) return 0;
    return layer == 3 ? kLayerI[index] : kLayerIIandIII[index];
}

struct AudioFrameHeader {
    uint32_t bitRate;  // bit/s
    size_t bytes;      // frame length
};

bool parseAudioHeader(const uint8_t* p, AudioFrameHeader* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const uint32_t version = p[1] >> 3 & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const uint32_t layer = p[1] >> 1 & 3;    // 3 Layer I, 2 II, 1 III
    const uint32_t index = p[2] >> 4, rateCode = p[2] >> 2 & 3, padding = p[2] >> 1 & 1;
    // Reserved version, layer and sample rate codes are refused, as are free-format (0) and
    // invalid (15) bit rate indexes. This also weeds out many chance sync patterns in other data.
    if (version == 1 || layer == 0 || index == 0 || index == 15 || rateCode == 3) return false;
    static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
    const uint32_t rate = kRates[rateCode] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const uint32_t kbits =
        version == 3 ? mpegAudioBitRate(layer, index) : lowRateBitRate(layer, index);
    if (!kbits) return false;
    h->bitRate = kbits * 1000;
    if (layer == 3)
        h->bytes = (12 * h->bitRate / rate + padding) * 4;
    else
        h->bytes = (layer == 1 && version != 3 ? 72 : 144) * h->bitRate / rate + padding;
    return h->bytes > 4;
}

bool isInfoFrame(const std::vector<uint8_t>& b, size_t frame, size_t bytes) {
    // The tag's place depends on the version and channel mode, so the start of the frame is
    // searched, never beyond the frame or the bytes read.
    const size_t end = std::min(b.size(), frame + std::min<size_t>(bytes, 64));
    for (size_t i = frame + 4; i + 4 <= end; ++i) {
        for (const char* tag : {"Xing", "Info", "VBRI"})
            if (std::memcmp(b.data() + i, tag, 4) == 0) return true;
    }
    return false;
}

size_t id3v2Size(const std::vector<uint8_t>& b) {
    if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3') return 0;
    // The size has 7 bits per byte and leaves out the 10-byte tag header: 00 00 02 01 means 257,
    // so the sound starts at 267.
    return 10 + (size_t(b[6] & 0x7F) << 21 | size_t(b[7] & 0x7F) << 14 | size_t(b[8] & 0x7F) << 7 |
                 size_t(b[9] & 0x7F));
}

// Needs 5 readable bytes; the callers check that. The 33 bits lie in groups of 3, 8, 7, 8 and 7
// between marker bits: 21 00 05 BF 21 gives 65536 + 24448 + 16 = 90000, one second.
bool readPts(const uint8_t* p, int64_t* pts) {
    if ((p[0] & 1) == 0 || (p[2] & 1) == 0 || (p[4] & 1) == 0) return false;  // marker bits
    *pts = int64_t(p[0] >> 1 & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 |
           int64_t(p[3]) << 7 | int64_t(p[4] >> 1);
    return true;
}

// The presentation time stamp of the video packet whose header starts at p
// (after its start code and length); false when it carries none.
bool videoPacketPts(const uint8_t* p, const uint8_t* end, int64_t* pts) {
    if (end - p >= 3 && (p[0] & 0xC0) == 0x80) {  // MPEG-2 packet header
        // The flag in the second byte says whether a time stamp is present; it follows the three
        // fixed header bytes.
        return (p[1] & 0x80) && end - p >= 8 && readPts(p + 3, pts);
    }
    while (p < end && *p == 0xFF) ++p;                // MPEG-1 stuffing
    if (end - p >= 2 && (*p & 0xC0) == 0x40) p += 2;  // buffer size
    return end - p >= 5 && (*p & 0xE0) == 0x20 && readPts(p, pts);
}

// Smallest and largest video time stamps in bytes.
void videoPtsRange(const std::vector<uint8_t>& b, int64_t* low, int64_t* high) {
    // Looks for start codes 00 00 01 E0 to EF, the video packets, and steps over the code and the
    // 2-byte length. Both ends of the range are tracked because pictures may be stored out of
    // display order.
    for (size_t i = 0; i + 6 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || (b[i + 3] & 0xF0) != 0xE0) continue;
        int64_t pts = 0;
        if (!videoPacketPts(b.data() + i + 6, b.data() + b.size(), &pts)) continue;
        *low = std::min(*low, pts);
        *high = std::max(*high, pts);
    }
}

}  // namespace

uint32_t mpegAudioFileBitRate(const char* path) {
    const std::vector<uint8_t> b = readPiece(path, kPeekBytes, false);
    // A tag longer than the piece read puts i past its end, so the loop does not run and the
    // answer is 0.
    size_t i = id3v2Size(b);
    while (i + 4 <= b.size()) {
        AudioFrameHeader h;
        if (!parseAudioHeader(b.data() + i, &h)) {
            ++i;
            continue;
        }
        // An encoder's "Xing"/"Info"/"VBRI" frame holds the tag, not the sound,
        // and may carry another rate.
        if (!isInfoFrame(b, i, h.bytes)) return h.bitRate;
        i += h.bytes;
    }
    return 0;
}

int64_t mpegVideoTimeSpan(const char* path) {
    int64_t firstLow = INT64_MAX, firstHigh = -1, lastLow = INT64_MAX, lastHigh = -1;
    videoPtsRange(readPiece(path, kPeekBytes, false), &firstLow, &firstHigh);
    videoPtsRange(readPiece(path, kPeekBytes, true), &lastLow, &lastHigh);
    // A high mark still at -1 means that piece held no time stamp.
    if (firstHigh < 0 || lastHigh < 0) return -1;
    int64_t span = lastHigh - firstLow;
    // From 8589844592 to 90000 the difference is negative; adding 2^33 makes it 180000 ticks, 2
    // seconds.
    if (span < 0) span += kPtsWrap;  // the 33-bit clock wrapped
    return span * 100000 / 9;        // 90 kHz ticks to nanoseconds
}

}  // namespace morvane
