/*
 * Converts unit records to and from fixed-size byte arrays, one field at a time, so the file
 * layout does not depend on struct padding or the byte order of the host. The write and read
 * function of a record must name the same fields in the same order and widths, and the widths must
 * add up to the record's size constant.
 */
#include "mux/stream_units.h"

namespace morvane {
namespace {

// Advances through the caller's buffer without a bounds check, so the buffer must hold all fields
// packed into it.
class Packer {
public:
    explicit Packer(uint8_t* p) : p_(p) {}
    void u16(uint16_t v) {
        // Low byte first: 0x1234 is stored as 34 12.
        for (int i = 0; i < 2; ++i) *p_++ = static_cast<uint8_t>(v >> (8 * i));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) *p_++ = static_cast<uint8_t>(v >> (8 * i));
    }
    // Takes 16 bytes; Unpacker::time must read the same four fields in this order.
    void time(const Timecode& t) {
        u32(t.baseMsb);
        u32(t.base);
        u32(t.extension);
        u32(t.negative);
    }

private:
    uint8_t* p_;
};

class Unpacker {
public:
    explicit Unpacker(const uint8_t* p) : p_(p) {}
    uint16_t u16() {
        uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return v;
    }
    uint32_t u32() {
        // The top byte is made unsigned before the shift, since as an int it could be shifted into
        // the sign bit.
        uint32_t v = p_[0] | (p_[1] << 8) | (p_[2] << 16) | (static_cast<uint32_t>(p_[3]) << 24);
        p_ += 4;
        return v;
    }
    Timecode time() {
        Timecode t;
        t.baseMsb = u32();
        t.base = u32();
        t.extension = u32();
        t.negative = u32();
        return t;
    }

private:
    const uint8_t* p_;
};

}  // namespace

bool writeVideoUnit(FILE* f, const VideoUnit& u) {
    // 4 + 4 x 2 + 4 + 2 x 16 = 48 bytes, so every byte of the array is filled.
    uint8_t bytes[kVideoUnitBytes];
    Packer p(bytes);
    p.u32(u.length);
    p.u16(u.pictureCodingType);
    p.u16(u.flags);
    p.u16(u.scanInsertOffset);
    p.u16(u.headerBytes);
    p.u32(u.gopPresentationOffset);
    p.time(u.dts);
    p.time(u.pts);
    return std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
}

bool readVideoUnit(FILE* f, VideoUnit& u) {
    uint8_t bytes[kVideoUnitBytes];
    // End of file, a read error and a truncated record all give false, and u is left unchanged.
    if (std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes) return false;
    Unpacker p(bytes);
    u.length = p.u32();
    u.pictureCodingType = p.u16();
    u.flags = p.u16();
    u.scanInsertOffset = p.u16();
    u.headerBytes = p.u16();
    u.gopPresentationOffset = p.u32();
    u.dts = p.time();
    u.pts = p.time();
    return true;
}

bool writeAudioUnit(FILE* f, const AudioUnit& u) {
    // 4 + 16 = 20 bytes.
    uint8_t bytes[kAudioUnitBytes];
    Packer p(bytes);
    p.u32(u.length);
    p.time(u.pts);
    return std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
}

bool readAudioUnit(FILE* f, AudioUnit& u) {
    uint8_t bytes[kAudioUnitBytes];
    if (std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes) return false;
    Unpacker p(bytes);
    u.length = p.u32();
    u.pts = p.time();
    return true;
}

}  // namespace morvane
