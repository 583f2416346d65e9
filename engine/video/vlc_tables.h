// Variable-length code tables of the MPEG-1 and MPEG-2 video syntax and the
// two coefficient scans.
#pragma once
#include <cstdint>

namespace morvane {

struct VlcCode {
    uint16_t code;
    uint8_t length;  // 0: no code for this entry
};

extern const uint8_t kZigzagScan[64];      // scan position -> natural index
extern const uint8_t kAlternateScan[64];   // scan position -> natural index
extern const uint8_t kNonLinearScale[32];  // quantiser_scale_code -> scale (q_scale_type 1)

extern const VlcCode kAddressIncrement[34];   // index 1..33
extern const VlcCode kCodedBlockPattern[64];  // index 0..63 (0 only for MPEG-2)
extern const VlcCode kMotionCode[17];         // |motion_code| 0..16, sign bit follows
extern const VlcCode kDcSizeLuminance[12];
extern const VlcCode kDcSizeChrominance[12];

// macroblock_type for a picture type (1 I, 2 P, 3 B) and the MacroblockType
// flags (intra, pattern, backward, forward, quant); length 0 when the
// combination does not exist.
VlcCode macroblockTypeCode(int32_t pictureType, int32_t mbType);

// The run/level codes of both tables, [table][run][level].
using CoefficientCodes = VlcCode[2][32][41];
const CoefficientCodes& coefficientCodes();
// Run/level code without its sign bit, from the first (table == 0) or the
// second (table == 1, intra_vlc_format) coefficient table; length 0 when the
// pair has no code and must be escaped. level is the magnitude.
inline VlcCode coefficientCode(int32_t table, int32_t run, int32_t level) {
    if (run < 0 || run > 31 || level < 1 || level > 40) return {0, 0};
    return coefficientCodes()[table][run][level];
}

}  // namespace morvane
