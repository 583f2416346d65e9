// The transform stage of a picture: prediction subtraction and forward DCT of
// every block, and the reconstruction (inverse quantisation, inverse DCT,
// prediction added back through the clip table).
#pragma once
#include <atomic>
#include <cstdint>

#include "video/motion_estimation.h"
#include "video/prediction.h"
#include "video/yuv_frame.h"

namespace morvane {

// Macroblock rows of the prediction (as predictPicture), then its subtraction
// and the forward DCT of every block. With a scale, every macroblock is also
// quantised with it (its cbp and mquant set), as the rate control then has no
// say per macroblock. Rows are independent: any thread, any order.
class PredictedTransform : public PictureRows {
public:
    PredictedTransform(const PredictionSources& sources, YuvFrame& prediction,
                       const YuvFrame& current, int32_t scale);
    void runRow(int32_t row) const override;
    // After the rows: a macroblock with an invalid motion type is reported once.
    void reportInvalidMotion() const;

private:
    PredictionSources sources_;
    YuvFrame& prediction_;
    const YuvFrame& current_;
    int32_t scale_;
    mutable std::atomic<bool> invalid_{false};
};

// Inverse quantisation, inverse DCT and the prediction added back, in one
// pass over the blocks.
void reconstructPicture(const YuvFrame& prediction, YuvFrame& reconstruction);
// The same in two halves: the second search thread starts on it and
// finishReconstruction() joins in until it is done. The coefficients and the
// macroblocks' quantisation are only read, so the block coder may run between.
void startReconstruction(const YuvFrame& prediction, YuvFrame& reconstruction);
void finishReconstruction();
// Macroblock row j of it (the planes of reconstruction are written).
void reconstructRow(const YuvFrame& prediction, const YuvFrame& reconstruction, int32_t j);

}  // namespace morvane
