// Prediction against a sample-by-sample model of the standard's formulas, and
// hand-computed values on a ramp.
#include "video/prediction.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "motion_fixture.h"

namespace morvane {
namespace {

using test::Picture;

constexpr int32_t kSize = 64;  // 4 x 4 macroblocks

int32_t floorHalf(int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// One predicted sample: plane sample (x, y) moved by (dx, dy) half-samples, in
// the frame (field < 0) or in field `field` (rows 2y + field).
int32_t modelSample(const std::vector<uint8_t>& plane, int32_t stride, int32_t field, int32_t x,
                    int32_t y, int32_t dx, int32_t dy) {
    const int32_t ix = x + floorHalf(dx), iy = y + floorHalf(dy);
    const int32_t hx = dx & 1, hy = dy & 1;
    auto s = [&](int32_t xx, int32_t yy) {
        return int32_t(plane[size_t(field < 0 ? yy : 2 * yy + field) * stride + xx]);
    };
    const int32_t a = s(ix, iy), b = s(ix + hx, iy), c = s(ix, iy + hy), d = s(ix + hx, iy + hy);
    return (a + b + c + d + 2) / 4;  // equals every rounding rule when flags repeat samples
}

struct Vector {
    int32_t dx, dy;
};

// Chroma vector of 4:2:0: both components halved toward zero.
Vector chroma(Vector v) { return {v.dx / 2, v.dy / 2}; }

class Prediction : public ::testing::Test {
protected:
    void SetUp() override {
        test::setGeometry(kSize, kSize);
        older_ = Picture(), newer_ = Picture(), pred_ = Picture();
        std::mt19937 rng(5);
        for (Picture* p : {&older_, &newer_})
            for (auto& plane : p->planes)
                for (auto& v : plane) v = uint8_t(rng());
        mbs_.assign(16, MacroblockInfo{});
        for (auto& mb : mbs_) mb.mbType = kMbIntra;
    }

    // Model prediction of one macroblock's plane c: a list of (reference, field
    // select or -1, vector, destination field or -1) parts averaged in order.
    struct Part {
        const Picture* reference;
        int32_t select;
        Vector v;
        int32_t destField;
    };
    void expectPlane(int c, int32_t col, int32_t row, const std::vector<std::vector<Part>>& steps) {
        const int32_t shift = c ? 1 : 0, stride = kSize >> shift, size = 16 >> shift;
        const int32_t bx = 16 * col >> shift, by = 16 * row >> shift;
        for (int32_t v = 0; v < size; ++v) {
            for (int32_t u = 0; u < size; ++u) {
                int32_t expected = -1;
                for (const auto& step : steps) {
                    for (const Part& part : step) {
                        if (part.destField >= 0 && (v & 1) != part.destField) continue;
                        const Vector vec = c ? chroma(part.v) : part.v;
                        const int32_t p =
                            part.select < 0
                                ? modelSample(part.reference->planes[c], stride, -1, bx + u, by + v,
                                              vec.dx, vec.dy)
                                : modelSample(part.reference->planes[c], stride, part.select,
                                              bx + u, by / 2 + v / 2, vec.dx, vec.dy);
                        expected = expected < 0 ? p : (expected + p + 1) >> 1;
                    }
                }
                ASSERT_EQ(pred_.planes[c][size_t(by + v) * stride + bx + u], expected)
                    << "plane " << c << " at " << u << "," << v;
            }
        }
    }

    Picture older_, newer_, pred_;
    std::vector<MacroblockInfo> mbs_;
};

// Every parity of both components, negative odd ones included, for P frame motion.
TEST_F(Prediction, FrameVectorsOfEveryParityMatchTheModel) {
    for (int32_t dx : {-5, -3, -2, -1, 0, 1, 2, 5}) {
        for (int32_t dy : {-6, -3, -1, 0, 1, 4, 7}) {
            MacroblockInfo& mb = mbs_[5];  // column 1, row 1
            mb = {};
            mb.mbType = kMbForward;
            mb.motionType = kMotionFrame;
            mb.mv[0][0][0] = dx;
            mb.mv[0][0][1] = dy;
            predictPicture(older_.frame, newer_.frame, pred_.frame, mbs_.data(), 2);
            for (int c = 0; c < 3; ++c) expectPlane(c, 1, 1, {{{&older_, -1, {dx, dy}, -1}}});
            if (HasFatalFailure()) return;
        }
    }
}

// B macroblocks: forward, backward, and both averaged; frame and field motion.
TEST_F(Prediction, BidirectionalFrameAndFieldMatchTheModel) {
    struct Case {
        int32_t type, motion;
        Vector f[2], b[2];  // [field] vectors; field vertical in field half-lines
        int32_t fSel[2], bSel[2];
    } cases[] = {
        {kMbForward | kMbBackward, kMotionFrame, {{-3, 5}, {}}, {{7, -2}, {}}, {0, 0}, {0, 0}},
        {kMbBackward, kMotionFrame, {}, {{-1, -1}, {}}, {0, 0}, {0, 0}},
        {kMbForward, kMotionField, {{3, -1}, {-2, 3}}, {}, {1, 0}, {0, 0}},
        {kMbForward | kMbBackward,
         kMotionField,
         {{1, 1}, {-3, -2}},
         {{0, -3}, {5, 2}},
         {0, 1},
         {1, 1}},
    };
    for (const Case& k : cases) {
        MacroblockInfo& mb = mbs_[10];  // column 2, row 2
        mb = {};
        mb.mbType = k.type;
        mb.motionType = k.motion;
        const bool field = k.motion == kMotionField;
        for (int r = 0; r < 2; ++r) {
            mb.mv[r][0][0] = k.f[r].dx, mb.mv[r][0][1] = field ? 2 * k.f[r].dy : k.f[r].dy;
            mb.mv[r][1][0] = k.b[r].dx, mb.mv[r][1][1] = field ? 2 * k.b[r].dy : k.b[r].dy;
            mb.fieldSelect[r][0] = k.fSel[r], mb.fieldSelect[r][1] = k.bSel[r];
        }
        predictPicture(older_.frame, newer_.frame, pred_.frame, mbs_.data(), 3);
        std::vector<std::vector<Part>> steps;
        auto direction = [&](const Picture* ref, const Vector* v, const int32_t* sel) {
            if (!field) return std::vector<Part>{{ref, -1, v[0], -1}};
            return std::vector<Part>{{ref, sel[0], v[0], 0}, {ref, sel[1], v[1], 1}};
        };
        if (k.type & kMbForward) steps.push_back(direction(&older_, k.f, k.fSel));
        if (k.type & kMbBackward) steps.push_back(direction(&newer_, k.b, k.bSel));
        for (int c = 0; c < 3; ++c) expectPlane(c, 2, 2, steps);
        if (HasFatalFailure()) return;
    }
}

// Dual prime: each field is the mean of its same-parity prediction and the
// opposite-parity one, whose vector is the same vector scaled by 1/2 or 3/2
// (rounded away from zero), moved half a line (up for the top field) and
// corrected by the differential.
TEST_F(Prediction, DualPrimeMatchesTheModel) {
    encodingRun().params.progressiveSequence = 0;
    for (int32_t tff : {0, 1}) {
        encodingRun().params.topFieldFirst = tff;
        for (Vector v : {Vector{0, 0}, Vector{3, -2}, Vector{-5, 3}, Vector{2, 1}}) {
            for (int32_t dmx = -1; dmx <= 1; ++dmx) {
                for (int32_t dmy = -1; dmy <= 1; ++dmy) {
                    MacroblockInfo& mb = mbs_[5];
                    mb = {};
                    mb.mbType = kMbForward;
                    mb.motionType = kMotionDualPrime;
                    mb.mv[0][0][0] = v.dx, mb.mv[0][0][1] = 2 * v.dy;
                    mb.dualPrime[0] = dmx, mb.dualPrime[1] = dmy;
                    predictPicture(older_.frame, newer_.frame, pred_.frame, mbs_.data(), 2);
                    auto scale = [](int32_t x, int32_t m) {
                        const int32_t p = x * m;  // p / 2 rounded away from zero
                        return p >= 0 ? (p + 1) / 2 : -((-p + 1) / 2);
                    };
                    const int32_t mTop = tff ? 1 : 3, mBottom = tff ? 3 : 1;
                    const Vector top = {scale(v.dx, mTop) + dmx, scale(v.dy, mTop) - 1 + dmy};
                    const Vector bottom = {scale(v.dx, mBottom) + dmx,
                                           scale(v.dy, mBottom) + 1 + dmy};
                    for (int c = 0; c < 3; ++c) {
                        expectPlane(c, 1, 1,
                                    {{{&older_, 0, v, 0}, {&older_, 1, v, 1}},
                                     {{&older_, 1, top, 0}, {&older_, 0, bottom, 1}}});
                    }
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// Hand-computed on the ramp x + 2y in every plane: the vector (-3, 5) reads
// luminance at (x - 2, y + 2) with both half flags, and chrominance with the
// vector (-1, 2) at (x/2 - 1, y/2 + 1) with the horizontal half flag only.
// Intra macroblocks predict 128; 10 and 13 average to 12.
TEST_F(Prediction, HandComputedValues) {
    for (int c = 0; c < 3; ++c) {
        const int32_t stride = c ? kSize / 2 : kSize;
        for (int32_t y = 0; y < stride; ++y)
            for (int32_t x = 0; x < stride; ++x)
                older_.planes[c][size_t(y) * stride + x] = uint8_t(x + 2 * y);
    }
    MacroblockInfo& mb = mbs_[5];
    mb = {};
    mb.mbType = kMbForward;
    mb.motionType = kMotionFrame;
    mb.mv[0][0][0] = -3, mb.mv[0][0][1] = 5;
    predictPicture(older_.frame, newer_.frame, pred_.frame, mbs_.data(), 2);
    // Luma at (16, 16): a = 14 + 2 * 18 = 50, (50 + 51 + 52 + 53 + 2) >> 2 = 52.
    EXPECT_EQ(pred_.y(16, 16), 52);
    // Chroma at (8, 8): a = 7 + 2 * 9 = 25, (25 + 26 + 1) >> 1 = 26.
    EXPECT_EQ(pred_.planes[1][8 * 32 + 8], 26);
    EXPECT_EQ(pred_.y(0, 0), 128);
    EXPECT_EQ(pred_.planes[2][0], 128);

    std::fill(older_.planes[0].begin(), older_.planes[0].end(), 10);
    std::fill(newer_.planes[0].begin(), newer_.planes[0].end(), 13);
    mb.mbType = kMbForward | kMbBackward;
    predictPicture(older_.frame, newer_.frame, pred_.frame, mbs_.data(), 3);
    EXPECT_EQ(pred_.y(20, 20), 12);
}

}  // namespace
}  // namespace morvane
