// The per-macroblock record shared by motion estimation, prediction, rate
// control, macroblock coding and the sequence loop.
#pragma once
#include <cstdint>

namespace morvane {

enum MacroblockType : int32_t {
    kMbIntra = 1,
    kMbPattern = 2,
    kMbBackward = 4,
    kMbForward = 8,
    kMbQuant = 16,
};

enum MotionType : int32_t {
    kMotionField = 1,
    kMotionFrame = 2,  // 16x8 in field pictures
    kMotionDualPrime = 3,
};

struct MacroblockInfo {
    int32_t mbType;
    int32_t motionType;
    int32_t dctType;
    int32_t mquant;
    int32_t cbp;
    int32_t mv[2][2][2];  // [first/second vector][forward/backward][horizontal/vertical], half-pels
    int32_t fieldSelect[2][2];  // [r][s]: 0 top, 1 bottom
    int32_t dualPrime[2];
    double activity;
    int32_t variance;
    int16_t* quantBlocks;
};

}  // namespace morvane
