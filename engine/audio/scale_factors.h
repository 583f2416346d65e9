// Scale factors, their selection information, and the joint-stereo samples.
#pragma once
#include <cstdint>

#include "audio/frame_buffers.h"

namespace morvane {

// Largest index 0..62 whose table value is not below m; 0 when m exceeds 2.0.
int32_t scaleFactorIndex(double m);

// Indices of the first `parts` parts of a block, subbands below limit.
void computeScaleFactors(const SubbandBlock& block, int32_t parts, int32_t limit,
                         ScaleIndices& out);

// Table value of the smallest index of each subband; 1E-20 from limit on.
void maxScaleFactors(const ScaleIndices& index, int32_t parts, int32_t limit,
                     double out[kSubbands]);

// Transmission patterns: sets the selection value of each subband below limit
// and rewrites the indices to those sent.
void selectScaleFactors(ScaleIndices& index, int32_t limit, int32_t selection[kSubbands]);

// 0.5 x (left + right) for the first `parts` parts, subbands below limit.
void makeJointSamples(const SubbandBlock& left, const SubbandBlock& right, int32_t parts,
                      int32_t limit, SubbandBlock& joint);

}  // namespace morvane
