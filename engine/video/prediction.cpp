#include "video/prediction.h"

#include <atomic>

#include "base/progress.h"
#include "base/run_context.h"
#include "video/dual_prime.h"
#include "video/encoder_state.h"
#include "video/motion_estimation.h"
#include "video/motion_rows_sse2.h"

namespace morvane {
namespace {

// A rectangle of one plane (or of one field of it: origin moved by a line,
// stride doubled), in that plane's own sample coordinates.
struct Area {
    int32_t x, y, w, h;
};

// One row per register: w is 16 (luminance, 4:4:4 chrominance) or 8 (4:2:0
// and 4:2:2 chrominance, half a register).
template <int HX, int HY>
void predictRows(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t w,
                 int32_t h, bool average) {
    for (int32_t y = 0; y < h; ++y, src += srcStride, dst += dstStride) {
        auto* out = reinterpret_cast<__m128i*>(dst);
        if (w == 16) {
            __m128i p = motion_rows::predictedRow<HX, HY>(src, srcStride);
            if (average) p = _mm_avg_epu8(_mm_loadu_si128(out), p);
            _mm_storeu_si128(out, p);
        } else {
            __m128i p = motion_rows::predictedRow<HX, HY, motion_rows::loadHalfRow>(src, srcStride);
            if (average) p = _mm_avg_epu8(_mm_loadl_epi64(out), p);
            _mm_storel_epi64(out, p);
        }
    }
}

// Predicts `area` of dst from ref with the half-sample vector (dx, dy); with
// `average` the result is the rounded mean with what dst already holds.
void predictArea(const uint8_t* ref, uint8_t* dst, int32_t stride, Area a, int32_t dx, int32_t dy,
                 bool average) {
    const uint8_t* src = ref + (a.y + (dy >> 1)) * stride + a.x + (dx >> 1);
    uint8_t* out = dst + a.y * stride + a.x;
    switch ((dx & 1) | ((dy & 1) << 1)) {
        case 0:
            return predictRows<0, 0>(src, stride, out, stride, a.w, a.h, average);
        case 1:
            return predictRows<1, 0>(src, stride, out, stride, a.w, a.h, average);
        case 2:
            return predictRows<0, 1>(src, stride, out, stride, a.w, a.h, average);
        default:
            return predictRows<1, 1>(src, stride, out, stride, a.w, a.h, average);
    }
}

struct PlaneGeometry {
    int32_t stride;
    int32_t shiftX, shiftY;  // chroma subsampling of the plane
};

class MacroblockPredictor {
public:
    MacroblockPredictor(YuvFrame& pred, int32_t x, int32_t y) : pred_(pred), x_(x), y_(y) {
        const VideoEncoder& v = videoEncoder();
        const int32_t format = encodingRun().params.chromaFormat;
        const int32_t cx = format != 3, cy = format <= 1;
        planes_[0] = {v.width, 0, 0};
        planes_[1] = planes_[2] = {v.chrom_width, cx, cy};
        topFieldFirst_ = encodingRun().params.topFieldFirst != 0;
    }

    // One store a row (16 or 8 bytes) rather than a call of memset a row.
    void fill128() {
        const __m128i grey = _mm_set1_epi8(static_cast<char>(128));
        for (int c = 0; c < 3; ++c) {
            const PlaneGeometry& g = planes_[c];
            uint8_t* p = pred_.plane[c] + (y_ >> g.shiftY) * g.stride + (x_ >> g.shiftX);
            const int32_t rows = 16 >> g.shiftY;
            if (g.shiftX == 0) {
                for (int32_t k = 0; k < rows; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k * g.stride), grey);
            } else {
                for (int32_t k = 0; k < rows; ++k)
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + k * g.stride), grey);
            }
        }
    }

    // Returns false for a motion type the standard does not define.
    bool predict(const YuvFrame& ref, const MacroblockInfo& mb, int s, bool average) {
        switch (mb.motionType) {
            case kMotionFrame:
                for (int c = 0; c < 3; ++c) frame(ref, c, mb.mv[0][s][0], mb.mv[0][s][1], average);
                return true;
            case kMotionField:
                for (int c = 0; c < 3; ++c) {
                    for (int r = 0; r < 2; ++r) {
                        field(ref, c, r, mb.fieldSelect[r][s], mb.mv[r][s][0], mb.mv[r][s][1] / 2,
                              average);
                    }
                }
                return true;
            case kMotionDualPrime:
                for (int c = 0; c < 3; ++c) dualPrime(ref, c, mb);
                return true;
            default:
                return false;
        }
    }

private:
    // Chroma vectors are halved toward zero in each subsampled direction.
    static int32_t scaled(int32_t v, int32_t shift) { return shift ? v / 2 : v; }

    void frame(const YuvFrame& ref, int c, int32_t dx, int32_t dy, bool average) {
        const PlaneGeometry& g = planes_[c];
        const Area a = {x_ >> g.shiftX, y_ >> g.shiftY, 16 >> g.shiftX, 16 >> g.shiftY};
        predictArea(ref.plane[c], pred_.plane[c], g.stride, a, scaled(dx, g.shiftX),
                    scaled(dy, g.shiftY), average);
    }

    // Field `r` of the macroblock from reference field `select`; dy in field half-lines.
    void field(const YuvFrame& ref, int c, int r, int32_t select, int32_t dx, int32_t dy,
               bool average) {
        const PlaneGeometry& g = planes_[c];
        const Area a = {x_ >> g.shiftX, (y_ >> g.shiftY) / 2, 16 >> g.shiftX, (16 >> g.shiftY) / 2};
        const int32_t stride = 2 * g.stride;
        uint8_t* dst = pred_.plane[c] + r * g.stride;
        const uint8_t* src = ref.plane[c] + (select & 1) * g.stride;
        const int32_t fx = scaled(dx, g.shiftX), fy = scaled(dy, g.shiftY);
        // predictArea works in one stride; a field is a plane of doubled stride.
        predictArea(src, dst, stride, a, fx, fy, average);
    }

    // Each field: same-parity prediction averaged with the derived opposite-parity one.
    void dualPrime(const YuvFrame& ref, int c, const MacroblockInfo& mb) {
        const FieldVector same = {mb.mv[0][0][0], mb.mv[0][0][1] / 2};
        const DualPrimeVectors d =
            deriveDualPrime(same, mb.dualPrime[0], mb.dualPrime[1], topFieldFirst_);
        for (int r = 0; r < 2; ++r) {
            const FieldVector o = r == 0 ? d.forTop : d.forBottom;
            field(ref, c, r, r, same.x, same.y, false);
            field(ref, c, r, 1 - r, o.x, o.y, true);
        }
    }

    YuvFrame& pred_;
    const int32_t x_, y_;
    PlaneGeometry planes_[3];
    bool topFieldFirst_;
};

}  // namespace

bool predictMacroblockRow(const PredictionSources& sources, YuvFrame& pred, int32_t row) {
    const int32_t mbWidth = videoEncoder().mb_width;
    bool allValid = true;
    for (int32_t col = 0; col < mbWidth; ++col) {
        const MacroblockInfo& mb = sources.macroblocks[row * mbWidth + col];
        MacroblockPredictor predictor(pred, 16 * col, 16 * row);
        if ((mb.mbType & kMbIntra) || sources.pictureType == 1) {
            predictor.fill128();
            continue;
        }
        const bool backward = sources.pictureType == 3 && (mb.mbType & kMbBackward);
        const bool forward = !backward || (mb.mbType & kMbForward);
        bool valid = true;
        if (forward) valid = predictor.predict(sources.older, mb, 0, false);
        if (backward && valid) valid = predictor.predict(sources.newer, mb, 1, forward);
        if (!valid) {
            allValid = false;
            predictor.fill128();
        }
    }
    return allValid;
}

void predictPicture(const YuvFrame& oldReference, const YuvFrame& newReference, YuvFrame& pred,
                    const MacroblockInfo* macroblocks, int32_t pictureType) {
    // Each row writes only its own area of pred: any thread, any order.
    struct Rows : PictureRows {
        PredictionSources sources;
        YuvFrame& pred;
        mutable std::atomic<bool> invalid{false};
        Rows(const PredictionSources& s, YuvFrame& p) : sources(s), pred(p) {}
        void runRow(int32_t row) const override {
            if (!predictMacroblockRow(sources, pred, row)) invalid = true;
        }
    };
    const Rows rows({oldReference, newReference, macroblocks, pictureType}, pred);
    runPictureRows(rows, videoEncoder().mb_height2);
    if (rows.invalid) postMessage("Invalid motion_type.");
}

}  // namespace morvane
