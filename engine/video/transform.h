// The transform stage of a picture: prediction subtraction and forward DCT of
// every block, and the reconstruction (inverse quantisation, inverse DCT,
// prediction added back through the clip table).
#pragma once
#include "video/yuv_frame.h"

namespace morvane {

// With a scale, every macroblock is also quantised with it (its cbp and
// mquant set), as the rate control then has no say per macroblock.
void forwardTransform(const YuvFrame& current, const YuvFrame& prediction, int32_t scale);
// Inverse quantisation, inverse DCT and the prediction added back, in one
// pass over the blocks.
void reconstructPicture(const YuvFrame& prediction, YuvFrame& reconstruction);

}  // namespace morvane
