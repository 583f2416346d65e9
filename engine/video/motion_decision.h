// Per-macroblock decisions of frame pictures: which searches run, which
// prediction wins, intra or inter, motion compensation or none.
#pragma once
#include <cstdint>

#include "video/macroblock_info.h"
#include "video/motion_estimation.h"
#include "video/motion_search.h"

namespace morvane {

// What every macroblock of one picture shares. Luminance planes only.
struct PictureSearch {
    const uint8_t* current;
    const uint8_t* source[2];          // forward (older), backward (newer) anchor source
    const uint8_t* reconstruction[2];  // the same anchors reconstructed
    int32_t width, height;             // padded luminance size
    int32_t pictureType;               // 1 I, 2 P, 3 B
    bool frameOnly;                    // frame_pred_frame_dct, or MPEG-1
    bool dualPrime;                    // M = 1 with field motion allowed
    bool topFieldFirst;
    bool automatic;
    int32_t autoRange;             // autoSearchRange + 4
    int32_t rangeX[2], rangeY[2];  // windows outside the automatic mode
    const int32_t* startX[2];      // pre-search starts (automatic mode), full pels
    const int32_t* startY[2];
    int32_t mbWidth;
    // Full-pel matches, kSearchSlots per macroblock: recorded, or replayed
    // for a picture coded again. Null: neither.
    FullPelPoint* memo;
    bool replayMemo;
};

// Full-pel searches of one macroblock: frame, then the four field searches,
// for each direction.
constexpr int32_t kSearchSlots = 10;

void decideMacroblock(const PictureSearch& picture, int32_t column, int32_t row, MacroblockInfo& mb,
                      MotionMaxima& maxima);

}  // namespace morvane
