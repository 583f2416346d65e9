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
    if ((p[4] & 0xC0) == 0x40) return 14 + (p[13] & 7);  // MPEG-2
    return 12;
}

bool startCodeAt(const uint8_t* p, size_t at, size_t size) {
    return at + 6 <= size && !p[at] && !p[at + 1] && p[at + 2] == 1;
}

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

uint32_t bcdValue(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// The inverse of the multiplexer's sectorAddress.
uint32_t sectorOf(const uint8_t* a) {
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
    k.length = std::min(size - at, size_t(6 + (pk[4] << 8 | pk[5])));
    k.header = k.mpeg2 ? std::min(k.length, size_t(9) + (k.length > 8 ? pk[8] : 0))
                       : mpeg1HeaderSize(pk, k.length);
    return true;
}

void startAudioAtFrame(uint8_t* pack, size_t size) {
    Packet k;
    if (!firstPacket(pack, size, k) || k.id < 0xC0 || k.id > 0xDF) return;
    uint8_t* pk = pack + k.start;
    const size_t payload = k.length - k.header;
    size_t skip = 0;
    while (skip + 1 < payload && !frameHeaderAt(pk + k.header + skip)) ++skip;
    if (skip + 1 >= payload) {
        pk[3] = kPadding;
        return;
    }
    if (skip == 0) return;
    std::vector<uint8_t> out(pk, pk + 6);
    if (skip <= kMostStuffing) {
        // Same length: the skipped bytes become stuffing in the header.
        if (k.mpeg2) {
            out.insert(out.end(), pk + 6, pk + k.header);
            out[8] = uint8_t(out[8] + skip);
            out.insert(out.end(), skip, 0xFF);
        } else {
            out.insert(out.end(), skip, 0xFF);
            out.insert(out.end(), pk + 6, pk + k.header);
        }
        out.insert(out.end(), pk + k.header + skip, pk + k.length);
    } else {
        // Shorter, with a padding packet of the skipped size after it.
        const size_t shorter = k.length - skip - 6;
        out[4] = uint8_t(shorter >> 8);
        out[5] = uint8_t(shorter);
        out.insert(out.end(), pk + 6, pk + k.header);
        out.insert(out.end(), pk + k.header + skip, pk + k.length);
        out.insert(out.end(), {0, 0, 1, kPadding, uint8_t((skip - 6) >> 8), uint8_t(skip - 6)});
        out.resize(k.length, 0xFF);
        if (!k.mpeg2 && skip > 6) out[k.length - (skip - 6)] = 0x0F;  // no time stamps
    }
    std::memcpy(pk, out.data(), out.size());
}

void moveScanOffsets(uint8_t* pack, size_t size, uint32_t from, uint32_t end, uint32_t lead) {
    static const uint8_t kScanBlock[6] = {0, 0, 1, 0xB2, 0x10, 0x0E};
    Packet k;
    if (!firstPacket(pack, size, k) || k.id < 0xE0 || k.id > 0xEF) return;
    uint8_t* data = pack + k.start + k.header;
    const size_t n = k.length - k.header;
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
        i += sizeof kScanBlock + 11;
    }
}

}  // namespace morvane::disc
