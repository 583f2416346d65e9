// Plain block-matching kernels and the selection of the motion kernel slots.
#include "video/motion_kernels.h"

#include <cstdlib>

namespace morvane {
namespace {

// Reference sample at r with the half-pel flags: rounded mean of 1, 2 or 4 samples.
inline int32_t halfPelSample(const uint8_t* r, int32_t stride, int32_t hx, int32_t hy) {
    if (!hx && !hy) return r[0];
    if (!hy) return (r[0] + r[1] + 1) >> 1;
    if (!hx) return (r[0] + r[stride] + 1) >> 1;
    return (r[0] + r[1] + r[stride] + r[stride + 1] + 2) >> 2;
}

int32_t sadHalfPelPlain(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                        int32_t halfX, int32_t halfY, int32_t rows, int32_t limit) {
    int32_t sum = 0;
    const bool fullPel = !halfX && !halfY;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* r = reference + y * rowStride;
        const uint8_t* b = block + y * rowStride;
        for (int32_t x = 0; x < 16; ++x) {
            sum += std::abs(halfPelSample(r + x, rowStride, halfX, halfY) - b[x]);
        }
        if (fullPel && sum >= limit) return sum;
    }
    return sum;
}

int32_t sseHalfPelPlain(const uint8_t* reference, const uint8_t* block, int32_t rowStride,
                        int32_t halfX, int32_t halfY, int32_t rows) {
    int32_t sum = 0;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* r = reference + y * rowStride;
        const uint8_t* b = block + y * rowStride;
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t d = halfPelSample(r + x, rowStride, halfX, halfY) - b[x];
            sum += d * d;
        }
    }
    return sum;
}

// Calls measure(prediction - block) for every sample of the averaged prediction.
template <typename Measure>
int32_t bidirectionalPlain(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                           int32_t rowStride, int32_t fhx, int32_t fhy, int32_t bhx, int32_t bhy,
                           int32_t rows, Measure measure) {
    int32_t sum = 0;
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t row = y * rowStride;
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t f = halfPelSample(forward + row + x, rowStride, fhx, fhy);
            const int32_t b = halfPelSample(backward + row + x, rowStride, bhx, bhy);
            sum += measure(((f + b + 1) >> 1) - block[row + x]);
        }
    }
    return sum;
}

int32_t sadBidirectionalPlain(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                              int32_t rowStride, int32_t fhx, int32_t fhy, int32_t bhx, int32_t bhy,
                              int32_t rows) {
    return bidirectionalPlain(forward, backward, block, rowStride, fhx, fhy, bhx, bhy, rows,
                              [](int32_t d) { return std::abs(d); });
}

int32_t sseBidirectionalPlain(const uint8_t* forward, const uint8_t* backward, const uint8_t* block,
                              int32_t rowStride, int32_t fhx, int32_t fhy, int32_t bhx, int32_t bhy,
                              int32_t rows) {
    return bidirectionalPlain(forward, backward, block, rowStride, fhx, fhy, bhx, bhy, rows,
                              [](int32_t d) { return d * d; });
}

// The square of the sum needs 64 bits: a white block sums to 65280.
int32_t blockVariancePlain(const uint8_t* block, int32_t rowStride) {
    int64_t sum = 0, squares = 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t v = block[y * rowStride + x];
            sum += v;
            squares += v * v;
        }
    }
    return static_cast<int32_t>(squares - ((sum * sum) >> 8));
}

int32_t sadSubsampledPlain(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                           int32_t limit) {
    int32_t sum = 0;
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            sum += std::abs(reference[y * rowStride + x] - block[y * rowStride + x]);
        }
        if (sum >= limit) return sum;
    }
    return sum;
}

void sadSubsampledMapPlain(const uint8_t* block, const uint8_t* reference, int32_t rowStride,
                           int32_t columns, int32_t rows, uint16_t* out, int32_t outStride) {
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            out[y * outStride + x] = static_cast<uint16_t>(
                sadSubsampledPlain(block, reference + y * rowStride + x, rowStride, kNoSadLimit));
        }
    }
}

SadSubsampledMapFn& selectedMapKernel() {
    static SadSubsampledMapFn kernel = sadSubsampledMapPlain;
    return kernel;
}

}  // namespace

SadSubsampledMapFn sadSubsampledMapKernel() { return selectedMapKernel(); }

const MotionKernelSet& plainMotionKernels() {
    static const MotionKernelSet set = {
        sadHalfPelPlain,    sseHalfPelPlain,    sadBidirectionalPlain, sseBidirectionalPlain,
        blockVariancePlain, sadSubsampledPlain, sadSubsampledMapPlain};
    return set;
}

void selectMotionKernels() {
    const MotionKernelSet* set = &plainMotionKernels();
    if (kernelState().variant != 0) {
        const MotionKernelSet* wide = avx2MotionKernels();
        set = wide ? wide : &sse2MotionKernels();
    }
    KernelSlots& slots = kernelState().slots;
    slots.sadHalfPel = set->sadHalfPel;
    slots.sseHalfPel = set->sseHalfPel;
    slots.sadBidirectional = set->sadBidirectional;
    slots.sseBidirectional = set->sseBidirectional;
    slots.blockVariance = set->blockVariance;
    slots.sadSubsampled = set->sadSubsampled;
    selectedMapKernel() = set->sadSubsampledMap;
}

}  // namespace morvane
