// Inverse DCT, variants 1 to 4: a separable matrix product with the 14-bit DCT
// matrix on 16-bit words. Sums wrap at 32 bits; each pass saturates to 16 bits.
#include <algorithm>
#include <cstdint>

#include "video/dct.h"

namespace morvane {

namespace {

// out[n] of each row = saturate16((sum_k W(k, n) in[k] + round) >> shift), then transposed.
void matrixPassTransposed(const int16_t* in, int16_t* out, int shift) {
    const uint32_t round = 1u << (shift - 1);
    const int16_t* w = dctMatrix14();
    for (int r = 0; r < 8; ++r) {
        for (int n = 0; n < 8; ++n) {
            uint32_t acc = round;
            for (int k = 0; k < 8; ++k)
                acc += static_cast<uint32_t>(int32_t{in[8 * r + k]} * w[8 * k + n]);
            out[8 * n + r] =
                static_cast<int16_t>(std::clamp(static_cast<int32_t>(acc) >> shift, -32768, 32767));
        }
    }
}

}  // namespace

void inverseDctMatrixPlain(int16_t* block) {
    int16_t work[64];
    matrixPassTransposed(block, work, 12);
    matrixPassTransposed(work, block, 19);
}

}  // namespace morvane
