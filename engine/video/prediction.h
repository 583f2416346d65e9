// Motion-compensated prediction of a whole frame picture into the pred buffer.
#pragma once
#include <cstdint>

#include "video/macroblock_info.h"
#include "video/yuv_frame.h"

namespace morvane {

// Intra macroblocks predict 128; the others predict from the older reference
// (forward) and/or the newer one (backward, averaged with forward), with
// frame, field or dual-prime motion. pictureType 1 I, 2 P, 3 B.
void predictPicture(const YuvFrame& oldReference, const YuvFrame& newReference, YuvFrame& pred,
                    const MacroblockInfo* macroblocks, int32_t pictureType);

// What a picture's prediction reads.
struct PredictionSources {
    const YuvFrame& older;  // forward reference
    const YuvFrame& newer;  // backward reference
    const MacroblockInfo* macroblocks;
    int32_t pictureType;
};
// One macroblock row of predictPicture. False when a macroblock had an
// invalid motion type (it then predicts 128); the caller reports it.
bool predictMacroblockRow(const PredictionSources& sources, YuvFrame& pred, int32_t row);

}  // namespace morvane
