// Bit allocation driven by mask-to-noise ratios, the bits a frame needs for
// no audible noise, and the joint-stereo decision built on it.
#pragma once
#include <cstdint>

#include "audio/frame_header.h"

namespace morvane {

using SmrTable = double[2][kSubbands];
using ChannelTable = int32_t[2][kSubbands];

// Layer II. Allocation returns the bits left in the frame (the stuffing).
int32_t layer2BitsForNoNoise(const FrameParams& p, const SmrTable& smr,
                             const ChannelTable& selection);
int32_t layer2Allocate(const FrameParams& p, const SmrTable& smr, const ChannelTable& selection,
                       int32_t budget, ChannelTable& allocation);

// Layer I: 4-bit allocation values 0..14, one scale factor per subband.
int32_t layer1BitsForNoNoise(const FrameParams& p, const SmrTable& smr);
int32_t layer1Allocate(const FrameParams& p, const SmrTable& smr, int32_t budget,
                       ChannelTable& allocation);

// Joint-stereo mode: full stereo when it fits the budget without audible
// noise, else the widest joint region (mode_extension 3, 2, 1, 0) that fits,
// or mode_extension 0. Sets header mode, mode_extension and the joint bound.
template <typename BitsNeeded>
void decideJointStereo(FrameParams& p, int32_t budget, BitsNeeded bitsNeeded) {
    p.header.mode = kStereo;
    p.header.modeExtension = 0;
    p.jointBound = p.subbandLimit;
    if (bitsNeeded(p) <= budget) return;
    p.header.mode = kJointStereo;
    for (int32_t ext = 3; ext >= 0; --ext) {
        p.header.modeExtension = ext;
        p.jointBound = kJointBound[ext];
        if (bitsNeeded(p) <= budget) return;
    }
}

}  // namespace morvane
