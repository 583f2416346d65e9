// The transform stage of a picture: prediction subtraction and forward DCT of
// every block, and the reconstruction (inverse quantisation, inverse DCT,
// prediction added back through the clip table).
#pragma once
#include "video/prediction.h"
#include "video/yuv_frame.h"

namespace morvane {

// The prediction (predictPicture), then its subtraction and the forward DCT
// of every block, in one pass over the macroblock rows. With a scale, every
// macroblock is also quantised with it (its cbp and mquant set), as the rate
// control then has no say per macroblock.
void predictAndTransform(const PredictionSources& sources, YuvFrame& prediction,
                         const YuvFrame& current, int32_t scale);
// Inverse quantisation, inverse DCT and the prediction added back, in one
// pass over the blocks.
void reconstructPicture(const YuvFrame& prediction, YuvFrame& reconstruction);
// The same in two halves: the second search thread starts on it and
// finishReconstruction() joins in until it is done. The coefficients and the
// macroblocks' quantisation are only read, so the block coder may run between.
void startReconstruction(const YuvFrame& prediction, YuvFrame& reconstruction);
void finishReconstruction();

}  // namespace morvane
