/*
 * Lays out the bytes of MPEG-1 and MPEG-2 program streams: pack and system headers, stream
 * packets, padding, navigation packs and the end sector. Nothing is kept between calls; the
 * results depend on the arguments alone. BuildSector puts the pack and system headers first, then
 * the packet header, private fields and data, then padding and zero fill. Packet headers are held
 * to a fixed size whatever stamps they carry, so capacity alone decides how much data a sector
 * takes.
 */
#include "mux/pack_format.h"

#include <cstddef>

#include "mux/timecode.h"

namespace morvane {
namespace {

constexpr uint8_t kPaddingStream = 0xBE;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPrivateStream2 = 0xBF;

void putStartCode(Bytes& out, uint8_t code) { out.insert(out.end(), {0, 0, 1, code}); }

void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putFill(Bytes& out, int32_t count, uint8_t value) {
    if (count > 0) out.insert(out.end(), static_cast<std::size_t>(count), value);
}

// '1' marker, 22-bit rate, '1' marker.
void putRate(Bytes& out, uint32_t rate) {
    // The rate is split 7, 8 and 7 bits: 3528 becomes 80 1B 91.
    out.push_back(static_cast<uint8_t>(0x80 | ((rate >> 15) & 0x7F)));
    out.push_back(static_cast<uint8_t>(rate >> 7));
    out.push_back(static_cast<uint8_t>(((rate & 0x7F) << 1) | 1));
}

// One scale bit and a 13-bit size follow the '01' marker: scale 1 with size 230 gives 60 E6. The
// size counts 128-byte units for scale 0 and 1024-byte units for scale 1.
void putStd(Bytes& out, uint8_t scale, uint16_t size) {
    out.push_back(static_cast<uint8_t>(0x40 | (scale << 5) | ((size >> 8) & 0x1F)));
    out.push_back(static_cast<uint8_t>(size));
}

// bytes is the whole packet, including the 6 bytes of start code and length. MPEG-1 also needs the
// 0x0F byte, so 7 is the least that works, which is why BuildSector pads only from 7 bytes up.
void putPaddingPacket(Bytes& out, int32_t bytes, bool mpeg2) {
    putStartCode(out, kPaddingStream);
    put16(out, static_cast<uint32_t>(bytes - 6));
    if (!mpeg2) {
        out.push_back(0x0F);
        putFill(out, bytes - 7, 0xFF);
    } else {
        putFill(out, bytes - 6, 0xFF);
    }
}

bool isVideoStream(uint8_t id) { return (id & 0xF0) == 0xE0; }

// Stuffing an MPEG-1 header needs so that its optional part has the fixed size.
int32_t mpeg1Stuffing(const SectorRequest& r, bool video) {
    // The fixed part is 2 buffer bytes plus 10 stamp bytes for video or 5 for audio. A video
    // packet with neither gets 2 + 9 stuffing bytes, and the 0x0F byte brings it to 12.
    int32_t n = r.writeStd ? 0 : 2;
    if (r.stamps == TimeStamps::None) n += video ? 9 : 4;
    if (r.stamps == TimeStamps::Pts && video) n += 5;
    return n;
}

void putStamps(Bytes& out, const SectorRequest& r) {
    if (r.stamps == TimeStamps::Pts) putTimeStamp(out, 0x2, r.pts);
    if (r.stamps == TimeStamps::PtsDts) {
        putTimeStamp(out, 0x3, r.pts);
        putTimeStamp(out, 0x1, r.dts);
    }
}

void putMpeg1Header(Bytes& out, const SectorRequest& r, bool video, int32_t small, int32_t length) {
    putStartCode(out, r.streamId);
    put16(out, static_cast<uint32_t>(length));
    // MPEG-1 fixes this order: stuffing first, then the buffer field, then the stamps or the 0x0F
    // that stands for none.
    putFill(out, mpeg1Stuffing(r, video) + small, 0xFF);
    if (r.writeStd) putStd(out, r.bufferScale, r.bufferSize);
    if (r.stamps == TimeStamps::None) out.push_back(0x0F);
    putStamps(out, r);
}

void putMpeg2Header(Bytes& out, const SectorRequest& r, bool video, int32_t small, int32_t length) {
    putStartCode(out, r.streamId);
    put16(out, static_cast<uint32_t>(length));
    out.push_back(r.originalCopy ? 0x81 : 0x80);
    uint8_t ptsDts = r.stamps == TimeStamps::Pts ? 0x80 : r.stamps == TimeStamps::PtsDts ? 0xC0 : 0;
    out.push_back(static_cast<uint8_t>(ptsDts | (r.writeStd ? 1 : 0)));
    // Room for the 3-byte extension plus 10 stamp bytes for video or 5 for audio. What is not used
    // is stuffed at the end: video with a PTS alone writes 5 bytes and fills 8.
    int32_t dataLength = (video ? 13 : 8) + small;
    out.push_back(static_cast<uint8_t>(dataLength));
    std::size_t start = out.size();
    putStamps(out, r);
    if (r.writeStd) {
        out.push_back(0x1E);  // PES extension: P-STD buffer field only
        putStd(out, r.bufferScale, r.bufferSize);
    }
    putFill(out, dataLength - static_cast<int32_t>(out.size() - start), 0xFF);
}

// The LPCM header after the sub-stream id: units starting here, the pointer to
// the first (from the pointer's last byte), the first one's number modulo 20,
// 16-bit 48 kHz and the channels, no dynamic range control.
void putLpcmFields(Bytes& out, const SectorRequest& r, std::size_t size) {
    const uint64_t unit = static_cast<uint64_t>(r.lpcmUnitBytes);
    // With 320-byte units, offset 1000 and 2000 bytes of data, 40 bytes of a unit have already
    // gone, so the next starts at 280. Six units start here, the pointer is 284 and the first is
    // number 4. The outer modulo turns a full unit into 0 when the packet begins on a boundary.
    // The unit size must not be zero; BuildSector calls this only when it is positive.
    const uint64_t first = (unit - r.streamOffset % unit) % unit;
    const uint64_t units = first < size ? (size - first + unit - 1) / unit : 0;
    const uint32_t pointer = units ? static_cast<uint32_t>(first + 4) : 0;
    out.push_back(r.subStreamId);
    out.push_back(static_cast<uint8_t>(units > 255 ? 255 : units));
    out.push_back(static_cast<uint8_t>(pointer >> 8));
    out.push_back(static_cast<uint8_t>(pointer));
    out.push_back(static_cast<uint8_t>((r.streamOffset + first) / unit % 20));
    out.push_back(static_cast<uint8_t>(r.lpcmChannels - 1));
    out.push_back(0x80);
}

void putAc3Fields(Bytes& out, uint8_t subStream, const Bytes& data) {
    // Frames are counted by their sync word 0B 77. The pointer counts from 1, so a frame at the
    // very start of the data gives 1, and 0 says that none starts here.
    uint32_t frames = 0, first = 0;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == 0x0B && data[i + 1] == 0x77) {
            if (frames++ == 0) first = static_cast<uint32_t>(i + 1);
        }
    }
    out.push_back(subStream);
    out.push_back(static_cast<uint8_t>(frames > 255 ? 255 : frames));
    put16(out, first);
}

void setBrokenLink(Bytes& data) {
    // The flag is bit 0x20 in the eighth byte of the group header, so that byte must lie in this
    // packet too. Only the first group found is marked; without one the data stays as it is.
    for (std::size_t i = 0; i + 7 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB8) {
            data[i + 7] |= 0x20;
            return;
        }
    }
}

void putHeaders(Bytes& sector, const SectorRequest& r) {
    sector.clear();
    if (r.pack) sector.insert(sector.end(), r.pack->bytes.begin(), r.pack->bytes.end());
    if (r.systemHeader) sector.insert(sector.end(), r.systemHeader->begin(), r.systemHeader->end());
}

}  // namespace

// The 33-bit time is split 3, 15 and 15 bits with a marker bit after each part. A base of 90000,
// one second, with prefix 2 gives 21 00 05 BF 21.
void putTimeStamp(Bytes& out, uint8_t prefix, double ticks) {
    uint64_t b = presentationBase(ticks);
    out.push_back(static_cast<uint8_t>((prefix << 4) | (((b >> 30) & 7) << 1) | 1));
    out.push_back(static_cast<uint8_t>(b >> 22));
    out.push_back(static_cast<uint8_t>((((b >> 15) & 0x7F) << 1) | 1));
    out.push_back(static_cast<uint8_t>(b >> 7));
    out.push_back(static_cast<uint8_t>(((b & 0x7F) << 1) | 1));
}

// The header takes 12 bytes for MPEG-1 and 14 for MPEG-2. Only MPEG-2 splits the clock into a base
// and an extension; its last byte, F8, declares no stuffing.
PackHeader MakePackHeader(double scr, uint32_t muxRate, bool mpeg2) {
    PackHeader h;
    h.scr = scr;
    Bytes& out = h.bytes;
    putStartCode(out, 0xBA);
    if (!mpeg2) {
        putTimeStamp(out, 0x2, scr);
        putRate(out, muxRate);
        return h;
    }
    uint64_t b = clockBase(scr);
    uint32_t ext = clockExtension(scr);
    out.push_back(static_cast<uint8_t>(0x44 | (((b >> 30) & 7) << 3) | ((b >> 28) & 3)));
    out.push_back(static_cast<uint8_t>(b >> 20));
    out.push_back(static_cast<uint8_t>((((b >> 15) & 0x1F) << 3) | 0x04 | ((b >> 13) & 3)));
    out.push_back(static_cast<uint8_t>(b >> 5));
    out.push_back(static_cast<uint8_t>(((b & 0x1F) << 3) | 0x04 | ((ext >> 7) & 3)));
    out.push_back(static_cast<uint8_t>(((ext & 0x7F) << 1) | 1));
    out.push_back(static_cast<uint8_t>(muxRate >> 14));
    out.push_back(static_cast<uint8_t>(muxRate >> 6));
    out.push_back(static_cast<uint8_t>(((muxRate & 0x3F) << 2) | 0x03));
    out.push_back(0xF8);
    return h;
}

Bytes MakeSystemHeader(const SystemHeaderFields& f) {
    const StdEntry* entries[3] = {&f.video, &f.audio, &f.secondAudio};
    const uint32_t bits[3] = {1, 2, 4};
    int listed = 0, audioListed = 0;
    for (int i = 0; i < 3; ++i) {
        // Streams are counted first because the length field comes before their entries: two
        // streams give 6 + 3 * 2 = 12.
        if (f.streamSet & bits[i]) {
            ++listed;
            audioListed += i > 0;
        }
    }
    Bytes out;
    putStartCode(out, 0xBB);
    put16(out, static_cast<uint32_t>(6 + 3 * listed));
    putRate(out, f.rateBound);
    // With both audio streams the bound is 2; a single one uses the caller's value, and no audio
    // gives 0.
    uint32_t audioBound = audioListed == 2 ? 2 : audioListed == 1 ? f.audioBound : 0;
    out.push_back(static_cast<uint8_t>((audioBound << 2) | (f.fixed << 1) | f.csps));
    uint32_t videoBound = (f.streamSet & 1) ? 1 : 0;
    out.push_back(
        static_cast<uint8_t>((f.audioLock << 7) | (f.videoLock << 6) | 0x20 | videoBound));
    out.push_back(f.mpeg2 ? 0x7F : 0xFF);
    for (int i = 0; i < 3; ++i) {
        if (!(f.streamSet & bits[i])) continue;
        out.push_back(entries[i]->streamId);
        out.push_back(static_cast<uint8_t>(0xC0 | (entries[i]->scale << 5) |
                                           ((entries[i]->size >> 8) & 0x1F)));
        out.push_back(static_cast<uint8_t>(entries[i]->size));
    }
    return out;
}

// Changes the caller's data: the end code and the broken link flag are put there before it is
// copied into the sector. The private fields are added on top of capacity, so the caller must have
// left room for them.
void BuildSector(const SectorRequest& r, Bytes& data, Bytes& sector) {
    const bool video = isVideoStream(r.streamId);
    const bool lpcm = r.lpcmUnitBytes > 0;
    const bool ac3 = r.streamId == kPrivateStream1 && !lpcm;
    int32_t spare = r.capacity - static_cast<int32_t>(data.size());
    if (r.endCode && spare > 4) {
        data.insert(data.end(), {0, 0, 1, 0xB7});
        spare -= 4;
    }
    if (r.brokenLink) setBrokenLink(data);
    // Fewer than 7 spare bytes cannot hold a padding packet, so they lengthen the header instead.
    // With capacity 2000, 1997 data bytes give 3 bytes of stuffing, and 1900 give a 100-byte
    // padding packet; the sector size is the same.
    const int32_t small = spare > 0 && spare < 7 ? spare : 0;
    const int32_t padding = spare >= 7 ? spare : 0;
    // These match the header writers: 3 flag and length bytes plus 13 or 8 for MPEG-2, and 2 plus
    // 10 or 5 for MPEG-1.
    const int32_t headerPart = r.mpeg2 ? (video ? 16 : 11) : (video ? 12 : 7);
    const int32_t fields = ac3 ? 4 : lpcm ? 7 : 0;
    const int32_t length = headerPart + small + fields + static_cast<int32_t>(data.size());
    putHeaders(sector, r);
    if (r.mpeg2)
        putMpeg2Header(sector, r, video, small, length);
    else
        putMpeg1Header(sector, r, video, small, length);
    if (ac3) putAc3Fields(sector, r.subStreamId, data);
    if (lpcm) putLpcmFields(sector, r, data.size());
    sector.insert(sector.end(), data.begin(), data.end());
    if (padding) putPaddingPacket(sector, padding, r.mpeg2);
    // The zero fill lies behind the packets and is not part of any packet length.
    putFill(sector, r.zeroFill, 0);
}

void BuildPaddingSector(const SectorRequest& r, Bytes& sector) {
    putHeaders(sector, r);
    // Gives the length a video packet of this capacity would have, or an audio packet when 5 is
    // taken off: for MPEG-1 and capacity 2000, 2012 or 2007.
    int32_t length = r.capacity + (r.mpeg2 ? 16 : 12) - (r.audioOnlyPadding ? 5 : 0);
    putStartCode(sector, kPaddingStream);
    put16(sector, static_cast<uint32_t>(length));
    if (!r.mpeg2) {
        sector.push_back(0x0F);
        --length;
    }
    putFill(sector, length, 0xFF);
    putFill(sector, r.zeroFill, 0);
}

void MakeNavigationPack(double scr, uint32_t muxRate, int32_t sectorSize, bool navigation,
                        Bytes& sector) {
    sector = MakePackHeader(scr, muxRate, true).bytes;
    putStartCode(sector, 0xBB);
    put16(sector, 18);
    putRate(sector, muxRate);
    sector.insert(sector.end(), {0x04, 0xE1, 0x7F, 0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0,
                                 0x3A, 0xBF, 0xE0, 0x02});
    if (!navigation) {
        // The pack header takes 14 bytes and the system header 24, so 38 are already used.
        putPaddingPacket(sector, sectorSize - 38, true);
        return;
    }
    const int32_t rest = sectorSize - 44;  // after the second packet's 6 header bytes too
    if (rest < 981) {
        putStartCode(sector, kPrivateStream2);
        put16(sector, static_cast<uint32_t>(rest));
        putFill(sector, rest, 0);
        return;
    }
    putStartCode(sector, kPrivateStream2);  // PCI
    put16(sector, 980);
    putFill(sector, 980, 0);
    putStartCode(sector, kPrivateStream2);  // DSI
    // The two headers, the first packet of 986 bytes and the 6 bytes opening this one make 1030; a
    // 2048-byte sector leaves 1018.
    put16(sector, static_cast<uint32_t>(sectorSize - 1030));
    putFill(sector, sectorSize - 1030, 0);
}

// Padding and end code together are as long as a video packet with this payload: for MPEG-2 and
// 2000, 2018 + 4 equals 6 + 16 + 2000.
void MakeProgramEndSector(const PackHeader& pack, bool mpeg2, int32_t payload, Bytes& sector) {
    sector = pack.bytes;
    putPaddingPacket(sector, payload + (mpeg2 ? 18 : 14), mpeg2);
    putStartCode(sector, 0xB9);
}

}  // namespace morvane
