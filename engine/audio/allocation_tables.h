// The four Layer II allocation tables and the choice among them.
#pragma once
#include <cstdint>

#include "audio/audio_tables.h"

namespace morvane {

// Allocation value a of a subband: levels, codeword bits, group (1 when three
// samples share one codeword, 3 when each has its own) and quantisation class.
struct AllocationEntry {
    int32_t steps;
    int32_t bits;
    int32_t group;
    int32_t quantClass;
};

struct AllocationTable {
    int32_t subbandLimit;
    int32_t nbal[kSubbands];  // allocation field width; 0 above the limit
    AllocationEntry entry[kSubbands][16];
};

// Tables for subband limits 27, 30, 8 and 12, in that order.
extern const AllocationTable kAllocationTables[4];

// Picks the table for a total bit rate, channel count and sampling frequency
// header index (0 = 44.1 kHz, 1 = 48 kHz, 2 = 32 kHz).
const AllocationTable& chooseAllocationTable(int32_t bitRateKbps, int32_t channels,
                                             int32_t samplingIndex);

// Bits of samples an allocation entry costs in one frame (36 samples).
inline int32_t sampleBits(const AllocationEntry& e) { return 12 * e.group * e.bits; }

}  // namespace morvane
