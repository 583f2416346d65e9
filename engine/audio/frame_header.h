// The frame header, the frame parameters of a run, and the CRC-16 of
// protected frames.
#pragma once
#include <cstdint>

#include "audio/allocation_tables.h"
#include "base/bitstream.h"

namespace morvane {

enum AudioMode : int32_t { kStereo = 0, kJointStereo = 1, kDualChannel = 2, kSingleChannel = 3 };

struct AudioFrameHeader {
    int32_t layer;            // 1 or 2
    int32_t errorProtection;  // 1: a CRC word follows the header
    int32_t bitRateIndex;
    int32_t samplingIndex;  // 0 = 44.1 kHz, 1 = 48 kHz, 2 = 32 kHz
    int32_t padding;
    int32_t privateBit;
    int32_t mode;
    int32_t modeExtension;
    int32_t copyright;
    int32_t original;
    int32_t emphasis;
};

struct FrameParams {
    AudioFrameHeader header;
    int32_t actualMode;            // the mode setting; the header mode may differ per frame
    int32_t channels;              // 1 in single-channel mode, else 2
    int32_t subbandLimit;          // 32 for Layer I
    int32_t jointBound;            // first subband coded jointly
    const AllocationTable* table;  // Layer II only
    int32_t crcBits;               // 16 with error protection
};

// Channels a subband carries: both below the joint bound, one above it.
inline int32_t channelsCoded(const FrameParams& p, int32_t sb) {
    return sb < p.jointBound ? p.channels : 1;
}

void writeFrameHeader(BitstreamWriter& w, const AudioFrameHeader& h);

constexpr uint32_t kCrcInit = 0xFFFF;
// Feeds the n low bits of data, most significant first (generator 0x8005).
uint32_t crcUpdate(uint32_t crc, uint32_t data, int n);
// The protected header fields, bitrate_index to emphasis.
uint32_t crcHeader(const AudioFrameHeader& h);

}  // namespace morvane
