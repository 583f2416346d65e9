#include "video/transform.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "base/progress.h"
#include "base/run_context.h"
#include "video/encoder_state.h"
#include "video/kernels.h"
#include "video/motion_estimation.h"
#include "video/picture_coding.h"
#include "video/quantise.h"

namespace morvane {
namespace {

struct BlockPlace {
    int32_t plane;
    int32_t offset;  // of the top-left sample
    int32_t stride;
};

// Where block b of macroblock (i, j) lies (frame DCT).
[[gnu::always_inline]] inline BlockPlace blockPlace(const VideoEncoder& e, int32_t chromaFormat,
                                                    int32_t i, int32_t j, int32_t b) {
    if (b < 4) {
        const int32_t x = 16 * i + 8 * (b & 1), y = 16 * j + 8 * (b >> 1);
        return {0, y * e.width + x, e.width};
    }
    const int32_t c = (b - 4) >> 1;  // chroma block within its plane
    int32_t x = 8 * i, y = 8 * j;
    if (chromaFormat == 2) {
        y = 16 * j + 8 * c;
    } else if (chromaFormat == 3) {
        x = 16 * i + 8 * (c >> 1);
        y = 16 * j + 8 * (c & 1);
    }
    return {1 + (b & 1), y * e.chrom_width + x, e.chrom_width};
}

// out = clamp(block + pred, 0, 255) for an 8x8 area.
void addPrediction(const int16_t* block, const uint8_t* pred, uint8_t* out, int32_t stride,
                   const uint8_t* clp) {
#if defined(__x86_64__)
    (void)clp;
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < 8; ++y) {
        const __m128i p = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred + y * stride)), zero);
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * y));
        const __m128i sum = _mm_adds_epi16(b, p);  // saturation keeps the clamp's result
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), _mm_packus_epi16(sum, sum));
    }
#else
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The matrix inverse DCT is not clamped: keep the index inside the table.
            const int32_t v = block[8 * y + x] + pred[y * stride + x];
            out[y * stride + x] = clp[v < -384 ? -384 : (v > 639 ? 639 : v)];
        }
    }
#endif
}

// Inverse quantisation, inverse DCT and the prediction added back. The
// coefficients are left as they are: the block coder may still be reading them.
void reconstructBlock(const VideoEncoder& e, const MacroblockInfo& mb, int32_t b,
                      const int16_t* coefficients, const uint8_t* pred, uint8_t* out,
                      int32_t stride) {
    const int32_t n = e.block_count;
    alignas(32) int16_t block[64];
    std::memcpy(block, coefficients, sizeof block);
    if (mb.mbType & kMbIntra) {
        inverseQuantiseIntra(block, encodingRun().params.intraDcPrecision, e.intra_q, mb.mquant,
                             e.mpeg1);
    } else if (mb.cbp & (1 << (n - 1 - b))) {
        inverseQuantiseNonIntra(block, e.inter_q, mb.mquant, e.mpeg1);
    } else {
        // A block not transmitted: the decoder adds nothing to the prediction.
        for (int y = 0; y < 8; ++y) std::memcpy(out + y * stride, pred + y * stride, 8);
        return;
    }
    kernels().inverseDct(block);
    addPrediction(block, pred, out, stride, e.clp);
}

// The reconstruction of a picture by macroblock rows: each block is read and
// written by one call only, so the rows may run on either search thread.
struct ReconstructionRows : PictureRows {
    YuvFrame prediction{}, reconstruction{};

    void runRow(int32_t j) const override { reconstructRow(prediction, reconstruction, j); }
};

ReconstructionRows& reconstructionRows() {
    static ReconstructionRows rows;  // lives until finishReconstruction()
    return rows;
}

}  // namespace

void reconstructRow(const YuvFrame& prediction, const YuvFrame& reconstruction, int32_t j) {
    const VideoEncoder& e = videoEncoder();
    const int32_t chromaFormat = encodingRun().params.chromaFormat;
    for (int32_t i = 0; i < e.mb_width; ++i) {
        const int32_t k = j * e.mb_width + i;
        for (int32_t b = 0; b < e.block_count; ++b) {
            const BlockPlace place = blockPlace(e, chromaFormat, i, j, b);
            reconstructBlock(e, e.mbinfo[k], b,
                             e.blocks + (static_cast<size_t>(k) * e.block_count + b) * 64,
                             prediction.plane[place.plane] + place.offset,
                             reconstruction.plane[place.plane] + place.offset, place.stride);
        }
    }
}

PredictedTransform::PredictedTransform(const PredictionSources& sources, YuvFrame& prediction,
                                       const YuvFrame& current, int32_t scale)
    : sources_(sources), prediction_(prediction), current_(current), scale_(scale) {}

void PredictedTransform::runRow(int32_t row) const {
    if (!predictMacroblockRow(sources_, prediction_, row)) invalid_ = true;
    VideoEncoder& e = videoEncoder();
    const KernelSlots& k = kernels();
    const int32_t chromaFormat = encodingRun().params.chromaFormat, n = e.block_count;
    for (int32_t i = 0; i < e.mb_width; ++i) {
        // The macroblock is transformed and quantised in a local buffer, then
        // stored once: reading back fresh stores to the picture's coefficient
        // buffer stalls on cache misses.
        alignas(16) int16_t work[12 * 64];
        for (int32_t b = 0; b < n; ++b) {
            const BlockPlace place = blockPlace(e, chromaFormat, i, row, b);
            k.subtractPrediction(prediction_.plane[place.plane] + place.offset,
                                 current_.plane[place.plane] + place.offset, place.stride,
                                 work + 64 * b);
        }
        k.forwardDctBlocks(work, n);
        const int32_t m = row * e.mb_width + i;
        if (scale_ != 0) {
            int32_t mquant = scale_;
            e.mbinfo[m].cbp = quantiseMacroblock(e.mbinfo[m], work, mquant, false);
            e.mbinfo[m].mquant = mquant;
        }
        std::memcpy(e.blocks + static_cast<size_t>(m) * n * 64, work,
                    sizeof(int16_t) * 64 * static_cast<size_t>(n));
    }
}

void PredictedTransform::reportInvalidMotion() const {
    if (invalid_) postMessage("Invalid motion_type.");
}

void startReconstruction(const YuvFrame& prediction, YuvFrame& reconstruction) {
    ReconstructionRows& rows = reconstructionRows();
    rows.prediction = prediction;
    rows.reconstruction = reconstruction;
    startPictureRows(rows, videoEncoder().mb_height2);
}

void finishReconstruction() { finishPictureRows(); }

void reconstructPicture(const YuvFrame& prediction, YuvFrame& reconstruction) {
    startReconstruction(prediction, reconstruction);
    finishReconstruction();
}

}  // namespace morvane
