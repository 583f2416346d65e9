// The first packet of a program stream pack, and the edits a cut needs:
// sound that starts at a whole audio frame, scan information that counts
// from the track's start.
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

// When the pack's first packet is MPEG audio that begins inside a frame,
// the bytes before its first frame header become header stuffing (up to 5
// bytes) or a padding packet after it, so that a stream cut before this pack
// starts its sound at a whole frame; a packet with no frame header becomes
// padding. The pack keeps its size.
void startAudioAtFrame(uint8_t* pack, size_t size);

// SuperVCD scan information in the pack's video packet gives the sectors of
// nearby I pictures counted from the program file's start. For a track that
// holds the file's packs [from, end) behind lead packs of its own, they are
// made to count from the track's start; an I picture outside the track
// becomes FF FF FF (none).
void moveScanOffsets(uint8_t* pack, size_t size, uint32_t from, uint32_t end, uint32_t lead);

}  // namespace morvane::disc
