// Prediction subtraction of the transform stage: block = current - prediction.
#include <cstdint>

#include "video/dct.h"

namespace morvane {

void subtractPredictionPlain(const uint8_t* prediction, const uint8_t* current, int32_t rowStride,
                             int16_t* block) {
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            block[8 * i + j] =
                static_cast<int16_t>(current[i * rowStride + j] - prediction[i * rowStride + j]);
}

}  // namespace morvane
