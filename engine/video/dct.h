// Every form of the transform kernels behind the kernel slots. Each packed
// form gives exactly the values of the plain form of the same name; the
// plain forms are the models the packed ones are checked against.
#pragma once
#include <cstdint>

namespace morvane {

// Tables built by initForwardDct / initInverseDct.
struct TransformTables {
    double postScale[64];            // reference forward DCT: 1 / (s[i] * s[j] * 8)
    int16_t clampStorage[1024];      // inverse DCT clamp, indexed -512..511
    const int16_t* clamp = nullptr;  // clampStorage + 512
};

TransformTables& transformTables();

// Forward DCT: LL&M integer (variant 0).
void forwardDctLlmPlain(int16_t* block);
void forwardDctLlmSse2(int16_t* block);  // equal to the plain form for inputs -255..255
// The LL&M transform as one integer matrix: entry (u, n) of the undescaled sums
// in 13-bit units (outputs 0 and 4 scaled up by 2^13 to match).
int32_t llmCoefficient(int u, int n);

// Forward DCT: AP-922 with truncating multiplies and the OR-1 correction (variants 1, 3).
void forwardDctAp922TruncPlain(int16_t* block);
void forwardDctAp922TruncSse2(int16_t* block);
// Forward DCT: AP-922 with rounding multiplies (variants 2, 4).
void forwardDctAp922RoundPlain(int16_t* block);
void forwardDctAp922RoundSse2(int16_t* block);

// The AP-922 forms on `count` consecutive blocks, two at a time.
void forwardDctAp922TruncAvx2(int16_t* blocks, int32_t count);
void forwardDctAp922RoundAvx2(int16_t* blocks, int32_t count);

// Forward DCT: double-precision reference (referenceRoutines).
void forwardDctReference(int16_t* block);

// Inverse DCT: Chen-Wang integer (variant 0 and referenceRoutines).
void inverseDctChenWangPlain(int16_t* block);
void inverseDctChenWangSse2(int16_t* block);

// Inverse DCT: 14-bit matrix form on 16-bit words (variants 1 to 4).
void inverseDctMatrixPlain(int16_t* block);
void inverseDctMatrixSse2(int16_t* block);
void inverseDctMatrixAvx2(int16_t* block);

void subtractPredictionPlain(const uint8_t* prediction, const uint8_t* current, int32_t rowStride,
                             int16_t* block);
void subtractPredictionSse2(const uint8_t* prediction, const uint8_t* current, int32_t rowStride,
                            int16_t* block);

// 14-bit DCT matrix of the matrix inverse and of the AP-922 row pass:
// round(2^14 * sqrt(2) * C(k) * cos((2n + 1) k pi / 16)), C(0) = 1 / sqrt(2).
// Entry 8k + n.
const int16_t* dctMatrix14();
// AP-922 row pass coefficient of frequency u for the butterfly term i (0..3)
// of column-pass output row `row`: the 14-bit matrix times that row's scale.
// Entry 4u + i.
const int16_t* ap922RowCoefficients(int row);

}  // namespace morvane
