// Picture, slice and macroblock layers: quantisation, skipping, motion vector
// and block coding of one picture whose blocks hold DCT coefficients.
#pragma once
#include <cstdint>

#include "base/bitstream.h"
#include "video/macroblock_info.h"
#include "video/yuv_frame.h"

namespace morvane {

// Codes the current picture (headers included). Unless the blocks were
// quantised ahead with the picture's fixed scale, each macroblock is quantised
// here with the scale the rate control gives it. False when a value is out of
// range (the message names it).
bool codePicture(bool quantisedAhead);
// The same for blocks quantised ahead with the picture's fixed scale, and,
// when reconstruction is given, the picture reconstructed from prediction
// beside it. With a slice on every row the rows are coded apart on both
// threads; otherwise the second thread reconstructs while this one codes.
bool codePictureQuantisedAhead(const YuvFrame& prediction, YuvFrame* reconstruction);

// Quantises a macroblock's blocks with mquant (raised while intra levels clip
// under constant bit rate); returns cbp, the first block in the highest bit.
int32_t quantiseMacroblock(MacroblockInfo& mb, int16_t* blocks, int32_t& mquant, bool cbr);

// Layer pieces, exposed for tests.
void putAddressIncrement(BitstreamWriter& w, int32_t increment);
void putMotionComponent(BitstreamWriter& w, int32_t delta, int32_t fCode);
bool putRunLevel(BitstreamWriter& w, int32_t run, int32_t level, int32_t table, bool mpeg1);
bool putDcDifference(BitstreamWriter& w, int32_t diff, int32_t cc, bool mpeg1);

}  // namespace morvane
