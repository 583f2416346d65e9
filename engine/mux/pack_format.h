// Byte layouts of the program file: pack headers, system headers, PES packets
// with their padding, DVD navigation packs and the program end.
#pragma once
#include <cstdint>
#include <vector>

namespace morvane {

using Bytes = std::vector<uint8_t>;

enum class TimeStamps { None, Pts, PtsDts };

struct PackHeader {
    Bytes bytes;  // 12 (MPEG-1) or 14 (MPEG-2)
    double scr = 0;
};

PackHeader MakePackHeader(double scr, uint32_t muxRate, bool mpeg2);

struct StdEntry {
    uint8_t streamId = 0;
    uint8_t scale = 0;
    uint16_t size = 0;  // units of 128 (scale 0) or 1024 (scale 1) bytes
};

struct SystemHeaderFields {
    bool mpeg2 = false;
    uint32_t rateBound = 0;
    uint32_t audioBound = 0;  // the value when one audio stream is listed
    bool fixed = false, csps = false, audioLock = false, videoLock = false;
    uint32_t streamSet = 0;  // which of the entries below are listed
    StdEntry video, audio, secondAudio;
};

Bytes MakeSystemHeader(const SystemHeaderFields& f);

struct SectorRequest {
    const PackHeader* pack = nullptr;  // none when no new pack is due
    const Bytes* systemHeader = nullptr;
    bool mpeg2 = false;
    bool originalCopy = false;  // SuperVCD PES flags byte 0x81
    int32_t capacity = 0;       // data bytes the packet can take
    uint8_t streamId = 0;
    uint8_t subStreamId = 0;  // AC-3 in private stream 1
    uint8_t bufferScale = 0;
    uint16_t bufferSize = 0;
    bool writeStd = false;
    TimeStamps stamps = TimeStamps::None;
    double pts = 0, dts = 0;
    int32_t zeroFill = 0;
    bool brokenLink = false;        // set broken_link in the first GOP header of the data
    bool endCode = false;           // append a sequence end code when room is left
    bool audioOnlyPadding = false;  // padding sector of the first-audio-only header
    int32_t lpcmUnitBytes = 0;      // LPCM: bytes of a unit (0: not LPCM)
    uint64_t streamOffset = 0;      // LPCM: the stream's bytes before this packet's data
    uint8_t lpcmChannels = 2;
};

// Builds one sector around data (elementary bytes, at most capacity; the
// vector needs no spare room). Returns the sector.
void BuildSector(const SectorRequest& req, Bytes& data, Bytes& sector);
// A sector whose packet is padding only (capacity bytes of payload space).
void BuildPaddingSector(const SectorRequest& req, Bytes& sector);
// DVD navigation pack of sectorSize bytes.
void MakeNavigationPack(double scr, uint32_t muxRate, int32_t sectorSize, bool navigation,
                        Bytes& sector);
// Program end filling a whole sector with packet payload space payload.
void MakeProgramEndSector(const PackHeader& pack, bool mpeg2, int32_t payload, Bytes& sector);

// 5-byte PTS/DTS field with a 4-bit prefix.
void putTimeStamp(Bytes& out, uint8_t prefix, double ticks);

}  // namespace morvane
