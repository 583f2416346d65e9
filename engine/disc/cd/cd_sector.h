// Raw 2352-byte CD-ROM XA sectors: sync, header, subheader, and the error
// detection (EDC) and correction (P and Q parity) codes of Mode 2 Form 1 and
// Form 2.
#pragma once
#include <array>
#include <cstdint>

namespace morvane::disc {

constexpr int kRawSectorSize = 2352;
constexpr int kForm1DataSize = 2048;
constexpr int kForm2DataSize = 2324;
constexpr int kSectorsPerSecond = 75;
constexpr uint32_t kLeadInSectors = 150;  // the 2 seconds before the disc's sector 0

using RawSector = std::array<uint8_t, kRawSectorSize>;

// Submode bits of the subheader.
enum Submode : uint8_t {
    kEndOfRecord = 0x01,
    kVideo = 0x02,
    kAudio = 0x04,
    kData = 0x08,
    kForm2 = 0x20,
    kRealTime = 0x40,
    kEndOfFile = 0x80,
};

struct Subheader {
    uint8_t file = 0, channel = 0, submode = 0, coding = 0;
};

// Minutes, seconds and frames in BCD of an absolute address (sector + 150).
std::array<uint8_t, 3> bcdMsf(uint32_t absoluteSector);
uint8_t bcd(uint32_t value);  // value < 100

// The 32-bit EDC of len bytes, stored least significant byte first.
uint32_t cdEdc(const uint8_t* bytes, int len);

// Builds a sector at disc sector lba; data is 2048 bytes (Form 1) or 2324
// bytes (Form 2; the submode's Form 2 bit is set here).
void makeForm1Sector(RawSector& s, uint32_t lba, Subheader sh, const uint8_t* data);
void makeForm2Sector(RawSector& s, uint32_t lba, Subheader sh, const uint8_t* data);

}  // namespace morvane::disc
