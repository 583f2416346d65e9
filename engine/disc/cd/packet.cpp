/*
 * Edits packs in place without changing their size. firstPacket locates the first packet behind
 * the pack and system headers, and the other functions work from the offsets it fills in.
 * keepPayload cuts a packet down to a range of its payload and makes up the lost bytes with
 * stuffing or a padding packet, while moveScanOffsets renumbers the sector addresses in video scan
 * data.
 */
#include "disc/cd/packet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mux/scan_offsets.h"

namespace morvane::disc {
namespace {

constexpr uint8_t kPadding = 0xBE;
constexpr size_t kMostStuffing = 5;  // the header keeps room for this much more

size_t packHeaderSize(const uint8_t* p) {
    // The low three bits of byte 13 count the stuffing bytes after the fixed 14.
    if ((p[4] & 0xC0) == 0x40) return 14 + (p[13] & 7);  // MPEG-2
    return 12;
}

bool startCodeAt(const uint8_t* p, size_t at, size_t size) {
    // Six bytes must be left, so that callers can also read the two length bytes after the start
    // code.
    return at + 6 <= size && !p[at] && !p[at + 1] && p[at + 2] == 1;
}

// Skips stuffing and the two-byte buffer field, then takes 5 bytes for a PTS, 10 for PTS and DTS,
// or one byte for no stamp. A header that runs off the packet returns len, which leaves no
// payload.
size_t mpeg1HeaderSize(const uint8_t* p, size_t len) {
    size_t i = 6;
    while (i < len && p[i] == 0xFF) ++i;
    if (i + 1 < len && (p[i] & 0xC0) == 0x40) i += 2;
    if (i >= len) return len;
    if ((p[i] & 0xF0) == 0x20) return std::min(len, i + 5);
    if ((p[i] & 0xF0) == 0x30) return std::min(len, i + 10);
    return i + 1;
}

// An MPEG audio frame header: 12 sync bits and a layer.
bool frameHeaderAt(const uint8_t* p) {
    return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0 && (p[1] & 0x06) != 0;
}

// Where a packet's time stamp starts (from its start code); 0 when it has none.
size_t timeStampAt(const uint8_t* pk, const Packet& k) {
    // The stamp follows the nine fixed bytes. Zero can mean none because no stamp starts before
    // byte 6.
    if (k.mpeg2) return k.length > 13 && (pk[7] & 0x80) ? 9 : 0;
    size_t i = 6;
    while (i < k.header && pk[i] == 0xFF) ++i;
    if (i + 1 < k.header && (pk[i] & 0xC0) == 0x40) i += 2;
    return i + 5 <= k.header && (pk[i] & 0xE0) == 0x20 ? i : 0;
}

// A packet header's fields other than stuffing and time stamps: the MPEG-1
// STD buffer field before them, the MPEG-2 optional fields after them.
struct PacketFields {
    std::vector<uint8_t> before, after;
};

// Bytes of the MPEG-2 optional fields that follow the time stamps, from the flags.
size_t optionalFieldBytes(const uint8_t* pk, size_t at, size_t end) {
    const uint8_t flags = pk[7];
    // The optional fields have fixed sizes, so their flags alone give the length; only the
    // extension below holds fields with a length byte of their own.
    size_t n = (flags & 0x20 ? 6 : 0) + (flags & 0x10 ? 3 : 0) + (flags & 0x08 ? 1 : 0) +
               (flags & 0x04 ? 1 : 0) + (flags & 0x02 ? 2 : 0);
    if ((flags & 0x01) && at + n < end) {  // the extension: its flags, then its fields
        const uint8_t e = pk[at + n];
        size_t m = 1 + (e & 0x80 ? 16 : 0) + (e & 0x20 ? 2 : 0) + (e & 0x10 ? 2 : 0);
        if ((e & 0x40) && at + n + m < end) m += 1 + pk[at + n + m];
        if ((e & 0x01) && at + n + m < end) m += 1 + (pk[at + n + m] & 0x7F);
        n += m;
    }
    return std::min(n, end - at);
}

PacketFields fieldsOf(const uint8_t* pk, const Packet& k) {
    PacketFields f;
    if (k.mpeg2) {
        // Steps over one or both stamps, so after never includes them. A rewritten packet
        // therefore carries a PTS at most, never a DTS.
        const size_t at = 9 + ((pk[7] >> 6) == 3 ? 10 : (pk[7] >> 6) == 2 ? 5 : 0);
        f.after.assign(pk + at, pk + at + optionalFieldBytes(pk, at, k.header));
        return f;
    }
    size_t i = 6;
    while (i < k.header && pk[i] == 0xFF) ++i;
    if (i + 1 < k.header && (pk[i] & 0xC0) == 0x40) f.before.assign(pk + i, pk + i + 2);
    return f;
}

// A PTS field alone ('0010' and 33 bits with markers).
std::vector<uint8_t> timeStamp(int64_t pts) {
    // The lowest bit of the first, third and fifth bytes is a marker. A PTS of 90000 becomes 21 00
    // 05 BF 21 in hex.
    return {uint8_t(0x21 | (pts >> 29 & 0x0E)), uint8_t(pts >> 22), uint8_t(pts >> 14 | 1),
            uint8_t(pts >> 7), uint8_t(pts << 1 | 1)};
}

uint32_t bcdValue(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// The inverse of the multiplexer's sectorAddress.
uint32_t sectorOf(const uint8_t* a) {
    // The mask drops the top bit of the seconds and frames bytes. The bytes 00 82 90 in hex mean 2
    // seconds and 10 frames, sector 160.
    return bcdValue(a[0]) * 4500 + bcdValue(a[1] & 0x7F) * 75 + bcdValue(a[2] & 0x7F);
}

}  // namespace

bool firstPacket(const uint8_t* p, size_t size, Packet& k) {
    if (size < 16 || p[0] || p[1] || p[2] != 1 || p[3] != 0xBA) return false;
    k.mpeg2 = (p[4] & 0xC0) == 0x40;
    size_t at = packHeaderSize(p);
    while (startCodeAt(p, at, size) && p[at + 3] == 0xBB) at += 6 + (p[at + 4] << 8 | p[at + 5]);
    if (!startCodeAt(p, at, size)) return false;
    const uint8_t* pk = p + at;
    k.id = pk[3];
    k.start = at;
    // The length field does not count the six bytes up to its own end, so they are added. The
    // result is capped at the buffer, and the header size below at the packet.
    k.length = std::min(size - at, size_t(6 + (pk[4] << 8 | pk[5])));
    k.header = k.mpeg2 ? std::min(k.length, size_t(9) + (k.length > 8 ? pk[8] : 0))
                       : mpeg1HeaderSize(pk, k.length);
    return true;
}

int64_t packetPts(const uint8_t* pack, const Packet& k) {
    const uint8_t* pk = pack + k.start;
    const size_t at = timeStampAt(pk, k);
    // A packet without a stamp gives -1, which keepPayload's stampBytes takes as no stamp.
    if (at == 0) return -1;
    const uint8_t* t = pk + at;
    return int64_t(t[0] >> 1 & 7) << 30 | int64_t(t[1]) << 22 | int64_t(t[2] >> 1) << 15 |
           int64_t(t[3]) << 7 | t[4] >> 1;
}

// Offsets from and to count from the start of the payload, and to is capped at its end. The packet
// keeps its total length, so whatever follows it in the pack stays where it is.
void keepPayload(uint8_t* pack, size_t size, size_t from, size_t to, int64_t pts) {
    Packet k;
    if (!firstPacket(pack, size, k)) return;
    uint8_t* pk = pack + k.start;
    const size_t payload = k.length - k.header;
    to = std::min(to, payload);
    // With nothing to keep, changing the stream id is enough: the length field still covers the
    // old bytes.
    if (from >= to) {
        pk[3] = kPadding;
        return;
    }
    if (from == 0 && to == payload && pts == kKeepPts) return;
    const PacketFields f = fieldsOf(pk, k);
    // The old stamp is read before the header is rebuilt.
    if (pts == kKeepPts) pts = packetPts(pack, k);
    const auto stampBytes = [&](int64_t t) {
        // Without a stamp MPEG-1 still needs the byte 0x0F, while MPEG-2 clears its flags and
        // writes nothing.
        return t >= 0    ? timeStamp(t)
               : k.mpeg2 ? std::vector<uint8_t>{}
                         : std::vector<uint8_t>{0x0F};
    };
    std::vector<uint8_t> head = stampBytes(pts);
    size_t fixed = (k.mpeg2 ? 9 : 6) + f.before.size() + head.size() + f.after.size();
    if (fixed + (to - from) > k.length) {  // no room for a new stamp: the frame plays on unstamped
        pts = kNoPts;
        head = stampBytes(pts);
        fixed = (k.mpeg2 ? 9 : 6) + f.before.size() + head.size() + f.after.size();
    }
    const size_t gap = k.length - fixed - (to - from);
    // A padding packet needs six bytes for its own header, so a gap of up to 5 becomes stuffing. A
    // gap of 20 becomes a padding packet with a length field of 14.
    const size_t stuffing = gap <= kMostStuffing ? gap : 0;
    // Built in a separate buffer because the new packet overlaps the payload it is copied from.
    std::vector<uint8_t> out(pk, pk + 4);
    const size_t length = fixed + stuffing + (to - from) - 6;
    out.insert(out.end(), {uint8_t(length >> 8), uint8_t(length)});
    if (k.mpeg2) {
        // Clears both stamp flags and sets the PTS flag again if needed; the low six bits stay
        // because the fields they announce are copied.
        out.insert(out.end(), {pk[6], uint8_t((pk[7] & 0x3F) | (pts >= 0 ? 0x80 : 0)),
                               uint8_t(head.size() + f.after.size() + stuffing)});
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), f.after.begin(), f.after.end());
        out.insert(out.end(), stuffing, 0xFF);
    } else {
        // MPEG-1 stuffing goes before the buffer field and stamp, MPEG-2 stuffing after all
        // fields, as each header is parsed.
        out.insert(out.end(), stuffing, 0xFF);
        out.insert(out.end(), f.before.begin(), f.before.end());
        out.insert(out.end(), head.begin(), head.end());
    }
    out.insert(out.end(), pk + k.header + from, pk + k.header + to);
    if (gap > kMostStuffing)  // a padding packet of the dropped size after it
        out.insert(out.end(), {0, 0, 1, kPadding, uint8_t((gap - 6) >> 8), uint8_t(gap - 6)});
    // Fills the body of the padding packet; with a small gap the size already matches.
    out.resize(k.length, 0xFF);
    if (!k.mpeg2 && gap > 6) out[k.length - (gap - 6)] = 0x0F;  // the padding has no stamps
    std::memcpy(pk, out.data(), out.size());
}

AudioFrameSize audioFrameOf(const uint8_t* p) {
    static const int kBitRates[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},        // MPEG-2 half rates
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}};  // MPEG-1
    static const int kRates[3] = {44100, 48000, 32000};
    if (!frameHeaderAt(p) || (p[1] & 0x06) != 0x04) return {};  // Layer II only
    const int mpeg1 = p[1] >> 3 & 1, bitRate = p[2] >> 4, rate = p[2] >> 2 & 3;
    // Bit rate index 0 names no rate, and index 15 and rate index 3 are invalid, so the table
    // lookups stay in range.
    if (bitRate == 0 || bitRate == 15 || rate == 3) return {};
    const int hz = kRates[rate] >> (mpeg1 ? 0 : 1);
    // 224 kbit/s at 44100 Hz gives 731 bytes, or 732 with the padding bit set.
    return {size_t(144000 * kBitRates[mpeg1][bitRate] / hz + (p[2] >> 1 & 1)), hz};
}

// Addresses in the range from up to but not including end are renumbered: with from 1000 and lead
// 12, sector 1200 becomes 212. Others are set to FF FF FF, the value for no address, since their
// target is not in the part.
void moveScanOffsets(uint8_t* pack, size_t size, uint32_t from, uint32_t end, uint32_t lead) {
    static const uint8_t kScanBlock[6] = {0, 0, 1, 0xB2, 0x10, 0x0E};
    Packet k;
    if (!firstPacket(pack, size, k) || k.id < 0xE0 || k.id > 0xEF) return;
    uint8_t* data = pack + k.start + k.header;
    const size_t n = k.length - k.header;
    // A block counts only if its six fixed bytes and four addresses of three bytes lie whole in
    // this payload.
    for (size_t i = 0; i + sizeof kScanBlock + 12 <= n; ++i) {
        if (std::memcmp(data + i, kScanBlock, sizeof kScanBlock) != 0) continue;
        for (uint8_t* a = data + i + sizeof kScanBlock; a < data + i + sizeof kScanBlock + 12;
             a += 3) {
            if (a[0] == 0xFF && a[1] == 0xFF && a[2] == 0xFF) continue;
            const uint32_t sector = sectorOf(a);
            if (sector >= from && sector < end)
                sectorAddress(sector - from + lead, a);
            else
                std::memset(a, 0xFF, 3);
        }
        // Together with the loop's own step this passes the 18 bytes of the block.
        i += sizeof kScanBlock + 11;
    }
}

}  // namespace morvane::disc
