/*
 * Cuts a subpicture unit into packets and wraps each in a pack of exactly one sector, so that the
 * packs can join a stream of sectors. The first packet carries the time stamp and so holds five
 * bytes less of the unit than a full later one. Space left at the end goes to a padding packet. An
 * empty unit yields no packs.
 */
#include "disc/dvd/subpicture_packs.h"

#include <algorithm>
#include <cstring>

#include "disc/byte_fields.h"
#include "disc/dvd/vob_scan.h"

namespace morvane {
namespace {

constexpr size_t kPackHeader = 14, kPesHeader = 9, kPts = 5;

// Spreads the time over 3, 15 and 15 bits, each group followed by a marker bit of 1.
void putPts(uint8_t* p, uint32_t pts) {
    const uint64_t v = pts;
    p[0] = uint8_t(0x21 | ((v >> 29) & 0x0E));
    p[1] = uint8_t(v >> 22);
    p[2] = uint8_t(((v >> 14) & 0xFE) | 1);
    p[3] = uint8_t(v >> 7);
    p[4] = uint8_t(((v << 1) & 0xFE) | 1);
}

}  // namespace

std::vector<uint8_t> subpicturePacks(const std::vector<uint8_t>& unit, uint32_t pts,
                                     const uint8_t* packHeader) {
    std::vector<uint8_t> out;
    for (size_t done = 0; done < unit.size();) {
        const bool first = done == 0;
        const size_t header = kPackHeader + kPesHeader + (first ? kPts : 0) + 1;  // + sub-stream
        const size_t room = kDvdSector - header;
        // With 2048-byte sectors, a first pack has room for 2019 bytes. If 2015 are left, four
        // bytes would remain, too few for padding, so 2013 are taken and two go into the next
        // pack.
        size_t take = std::min(room, unit.size() - done);
        // What is left of the pack takes a padding packet, which needs six bytes.
        if (take < room && room - take < 6) take = room - 6;
        uint8_t pack[kDvdSector];
        std::memcpy(pack, packHeader, kPackHeader);
        uint8_t* pes = pack + kPackHeader;
        pes[0] = 0, pes[1] = 0, pes[2] = 1, pes[3] = 0xBD;
        // The length counts what follows the length field: the rest of the header, the sub-stream
        // byte and the data.
        disc::putBe16(pes + 4, uint16_t(header - kPackHeader - 6 + take));
        pes[6] = 0x81;  // MPEG-2 header, original
        pes[7] = first ? 0x80 : 0x00;
        pes[8] = first ? kPts : 0;
        if (first) putPts(pes + 9, pts);
        pack[header - 1] = 0x20;
        std::memcpy(pack + header, unit.data() + done, take);
        const size_t used = header + take;
        if (used < kDvdSector) {
            uint8_t* pad = pack + used;
            pad[0] = 0, pad[1] = 0, pad[2] = 1, pad[3] = 0xBE;
            disc::putBe16(pad + 4, uint16_t(kDvdSector - used - 6));
            std::memset(pad + 6, 0xFF, kDvdSector - used - 6);
        }
        out.insert(out.end(), pack, pack + kDvdSector);
        done += take;
    }
    return out;
}

}  // namespace morvane
