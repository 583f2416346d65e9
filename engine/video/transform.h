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
// The same in two halves: the second search thread starts on it and
// finishReconstruction() joins in until it is done. The coefficients and the
// macroblocks' quantisation are only read, so the block coder may run between.
void startReconstruction(const YuvFrame& prediction, YuvFrame& reconstruction);
void finishReconstruction();

}  // namespace morvane
