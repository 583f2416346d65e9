// The first packet of a program stream pack, and the edits a cut needs:
// sound cut at whole audio frames, scan information that counts from the
// track's start.
#pragma once
#include <cstddef>
#include <cstdint>

namespace morvane::disc {

struct Packet {
    uint8_t id = 0;
    bool mpeg2 = false;
    size_t start = 0;   // offset of its start code in the pack
    size_t length = 0;  // the whole packet, within the pack
    size_t header = 0;  // bytes before its payload
};

// False when the pack holds no packet after its headers.
bool firstPacket(const uint8_t* pack, size_t size, Packet& packet);

constexpr int64_t kKeepPts = -1;  // keepPayload: the packet's own time stamp stays
constexpr int64_t kNoPts = -2;    // keepPayload: the packet loses its time stamp

// The presentation time stamp (90 kHz) of the pack's first packet; -1 when it has none.
int64_t packetPts(const uint8_t* pack, const Packet& packet);

// Keeps bytes [from, to) of the payload of the pack's first packet, with pts
// (90 kHz, kKeepPts or kNoPts) as its time stamp: a part of a title keeps only
// the sound frames that play with its pictures. The bytes dropped become
// header stuffing (up to 5 bytes) or a padding packet after it; a packet that
// keeps nothing becomes padding. The pack keeps its size.
void keepPayload(uint8_t* pack, size_t size, size_t from, size_t to, int64_t pts);

// An MPEG audio frame whose header starts at p (at least 3 bytes): its bytes
// and sample rate; 0 bytes when p holds no Layer II header.
struct AudioFrameSize {
    size_t bytes = 0;
    int sampleRate = 0;
};
AudioFrameSize audioFrameOf(const uint8_t* p);

// SuperVCD scan information in the pack's video packet gives the sectors of
// nearby I pictures counted from the program file's start. For a track that
// holds the file's packs [from, end) behind lead packs of its own, they are
// made to count from the track's start; an I picture outside the track
// becomes FF FF FF (none).
void moveScanOffsets(uint8_t* pack, size_t size, uint32_t from, uint32_t end, uint32_t lead);

}  // namespace morvane::disc
