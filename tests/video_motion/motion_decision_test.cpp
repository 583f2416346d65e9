// Intra/inter, motion-compensation and prediction-mode decisions on crafted pictures.
#include <gtest/gtest.h>

#include <vector>

#include "motion_fixture.h"
#include "video/motion_estimation.h"
#include "video/prediction.h"

namespace morvane {
namespace {

using test::Picture;

constexpr int32_t kWidth = 160, kHeight = 128, kMbs = (kWidth / 16) * (kHeight / 16);

class Decisions : public ::testing::Test {
protected:
    void SetUp() override {
        test::setGeometry(kWidth, kHeight);
        test::useKernels(3);
        ASSERT_TRUE(allocateMotionData());
        mbs_.assign(kMbs, MacroblockInfo{});
    }
    void TearDown() override { releaseMotionData(); }

    // A picture of texture `seed` (noise when radius is 0) with levels squeezed into [low, high].
    static Picture textured(uint32_t seed, int32_t low = 0, int32_t high = 255,
                            int32_t radius = 2) {
        Picture p;
        const std::vector<uint8_t> t = test::texture(kWidth, kHeight, seed, radius);
        for (size_t k = 0; k < t.size(); ++k)
            p.planes[0][k] = uint8_t(low + t[k] * (high - low) / 255);
        return p;
    }
    static Picture uniform(uint8_t level) {
        Picture p;
        std::fill(p.planes[0].begin(), p.planes[0].end(), level);
        return p;
    }
    // from + delta on even columns, from - delta on odd ones: the 4x4 means
    // (and so the pre-search) see no change.
    static Picture striped(const Picture& from, int32_t delta) {
        Picture p(from);
        for (size_t k = 0; k < p.planes[0].size(); ++k)
            p.planes[0][k] = uint8_t(p.planes[0][k] + (k % 2 ? -delta : delta));
        return p;
    }

    bool estimate(const Picture& older, const Picture& newer, const Picture& current,
                  int32_t type) {
        return estimateMotion(older.frame, newer.frame, older.frame, newer.frame, current.frame,
                              current.frame, 0, 0, 0, 0, mbs_.data(), type, false, false);
    }
    // I(older), P(newer), then `current` as P (from older) or as B between them.
    void code(const Picture& older, const Picture& newer, const Picture& current, int32_t type) {
        ASSERT_TRUE(estimate(older, older, older, 1));
        if (type == 2) {
            ASSERT_TRUE(estimate(older, current, current, 2));
            return;
        }
        ASSERT_TRUE(estimate(older, newer, newer, 2));
        ASSERT_TRUE(estimate(older, newer, current, 3));
    }
    // Share of macroblocks whose type (and variance when given) is as expected.
    double share(int32_t type, int32_t variance = -1) const {
        int n = 0;
        for (const MacroblockInfo& mb : mbs_)
            n += mb.mbType == type && (variance < 0 || mb.variance == variance);
        return double(n) / kMbs;
    }

    std::vector<MacroblockInfo> mbs_;
};

// A still picture needs no vector; a uniform picture is inter while its error
// stays below 9 x 256 and intra from 256 x 3^2 = 2304 on.
TEST_F(Decisions, PPicturesWithoutMotion) {
    const Picture still = textured(1);
    code(still, still, still, 2);
    EXPECT_EQ(share(0, 0), 1.0);
    struct Case {
        uint8_t reference, current;
        int32_t type, variance;
    } cases[] = {
        {100, 100, 0, 0}, {102, 100, 0, 1024}, {100, 103, kMbIntra, 0}, {255, 0, kMbIntra, 0}};
    for (const Case& c : cases) {
        code(uniform(c.reference), uniform(c.reference), uniform(c.current), 2);
        EXPECT_EQ(share(c.type, c.variance), 1.0) << int(c.reference) << " -> " << int(c.current);
    }
}

// Forward wins ties, backward an exact newer picture, interpolation the mean
// of two pictures; unrelated noise makes macroblocks intra.
TEST_F(Decisions, BPictureChoices) {
    const Picture t = textured(2, 30, 225), u = textured(3, 0, 255, 0), v = textured(4, 0, 255, 0);
    struct Case {
        const Picture &older, &newer;
        Picture current;
        int32_t type;
        double share;
    } cases[] = {
        {t, t, Picture(t), kMbForward, 1.0},
        {u, t, Picture(t), kMbBackward, 1.0},
        {u, v, Picture(t), kMbIntra, 0.9},
    };
    for (const Case& c : cases) {
        code(c.older, c.newer, c.current, 3);
        EXPECT_GE(share(c.type), c.share) << c.type;
    }
    const Picture noise = textured(5, 30, 225, 0);
    code(striped(noise, 20), striped(noise, -20), noise, 3);
    EXPECT_GE(share(kMbForward | kMbBackward, 0), 0.95);
}

// Interlaced MPEG-2 with field motion allowed: fields that move apart are
// predicted field by field from their own parity.
TEST_F(Decisions, FieldsMovingApartUseFieldMotion) {
    SettingsRecord& p = encodingRun().params;
    p.videoType = 2, p.progressiveSequence = 0, p.framePredFrameDct[1] = 0;
    const std::vector<uint8_t> t = test::texture(kWidth + 16, kHeight + 16, 6, 2);
    auto at = [&](int32_t x, int32_t y) { return t[size_t(y + 8) * (kWidth + 16) + x + 8]; };
    Picture reference, current;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            reference.y(x, y) = at(x, y);
            // Top field: 2 right and one field line down; bottom field: 2 left.
            current.y(x, y) = y % 2 == 0 ? at(x + 2, y + 2) : at(x - 2, y);
        }
    }
    code(reference, reference, current, 2);
    int checked = 0, field = 0;
    for (int32_t row = 1; row < kHeight / 16 - 1; ++row) {
        for (int32_t col = 1; col < kWidth / 16 - 1; ++col) {
            const MacroblockInfo& mb = mbs_[row * (kWidth / 16) + col];
            ++checked;
            field += mb.mbType == kMbForward && mb.motionType == kMotionField &&
                     mb.mv[0][0][0] == 4 && mb.mv[0][0][1] == 4 && mb.fieldSelect[0][0] == 0 &&
                     mb.mv[1][0][0] == -4 && mb.mv[1][0][1] == 0 && mb.fieldSelect[1][0] == 1 &&
                     mb.variance == 0;
        }
    }
    EXPECT_GE(field, checked * 9 / 10);
}

// M = 1: a picture built as a dual-prime prediction (vector 0, differential 0)
// is found as dual prime, and the prediction of those macroblocks gives it back.
TEST_F(Decisions, DualPrimeIsFoundAndPredictedConsistently) {
    SettingsRecord& p = encodingRun().params;
    p.videoType = 2, p.progressiveSequence = 0, p.framePredFrameDct[1] = 0, p.M = 1;
    p.topFieldFirst = 1;
    const Picture reference = textured(7, 0, 255, 0);
    Picture current(reference);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Opposite field half a line away: up for the top field, down for the bottom.
            const Picture& r = reference;
            const int32_t same = r.planes[0][size_t(y) * kWidth + x];
            const int32_t near =
                y % 2 == 0 ? (y >= 2 ? (r.planes[0][size_t(y - 1) * kWidth + x] +
                                        r.planes[0][size_t(y + 1) * kWidth + x] + 1) >>
                                           1
                                     : same)
                           : (y + 2 < kHeight ? (r.planes[0][size_t(y - 1) * kWidth + x] +
                                                 r.planes[0][size_t(y + 1) * kWidth + x] + 1) >>
                                                    1
                                              : same);
            current.y(x, y) = uint8_t((same + near + 1) >> 1);
        }
    }
    code(reference, reference, current, 2);
    Picture pred;
    predictPicture(reference.frame, reference.frame, pred.frame, mbs_.data(), 2);
    int dual = 0;
    for (int32_t row = 1; row < kHeight / 16 - 1; ++row) {
        for (int32_t col = 1; col < kWidth / 16 - 1; ++col) {
            const MacroblockInfo& mb = mbs_[row * (kWidth / 16) + col];
            if (mb.motionType != kMotionDualPrime) continue;
            ++dual;
            EXPECT_EQ(mb.mv[0][0][0], 0);
            EXPECT_EQ(mb.mv[0][0][1], 0);
            EXPECT_EQ(mb.dualPrime[0], 0);
            EXPECT_EQ(mb.dualPrime[1], 0);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    ASSERT_EQ(pred.y(16 * col + x, 16 * row + y),
                              current.y(16 * col + x, 16 * row + y));
        }
    }
    EXPECT_GE(dual, (kWidth / 16 - 2) * (kHeight / 16 - 2) * 9 / 10);
}

}  // namespace
}  // namespace morvane
