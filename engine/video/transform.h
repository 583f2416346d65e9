// The transform stage of a picture: prediction subtraction and forward DCT of
// every block, and the reconstruction (inverse quantisation, inverse DCT,
// prediction added back through the clip table).
#pragma once
#include "video/yuv_frame.h"

namespace morvane {

void forwardTransform(const YuvFrame& current, const YuvFrame& prediction);
// Inverse quantisation, inverse DCT and the prediction added back, in one
// pass over the blocks.
void reconstructPicture(const YuvFrame& prediction, YuvFrame& reconstruction);

}  // namespace morvane
