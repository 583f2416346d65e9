// Pre-search spiral order, bounds and checkpoints; refinement finding known
// full- and half-pel shifts through estimateMotion.
#include "video/motion_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

#include "motion_fixture.h"
#include "video/motion_estimation.h"
#include "video/motion_kernels.h"

namespace morvane {
namespace {

using test::Picture;

constexpr int32_t kW4 = 44, kH4 = 36, kX0 = 20, kY0 = 16;

// A subsampled current picture and an anchor of noise into which copies of
// the current 4x4 block at (kX0, kY0) are planted.
struct SubsampledPair {
    std::vector<uint8_t> current, anchor;
    SubsampledPair() : current(kW4 * kH4), anchor(kW4 * kH4 + kSubsampledOverread) {
        std::mt19937 rng(3);
        for (auto& v : current) v = uint8_t(rng());
        for (auto& v : anchor) v = uint8_t(rng());
    }
    // A copy of the block at offset (dx, dy), every sample raised by `bias`.
    void plant(int32_t dx, int32_t dy, int32_t bias = 0) {
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                anchor[(kY0 + dy + y) * kW4 + kX0 + dx + x] =
                    uint8_t(current[(kY0 + y) * kW4 + kX0 + x] + bias);
    }
    SubsampledPoint search(int32_t radius, int32_t activity) {
        map.resize(preSearchMapSize(radius));
        return preSearch(current.data(), anchor.data(), kW4, kH4, kX0, kY0, radius, activity,
                         map.data());
    }
    std::vector<uint16_t> map;
};

class PreSearch : public ::testing::Test {
protected:
    void SetUp() override {
        test::setGeometry(352, 288);
        test::useKernels(0);
    }
};

// The activity flag: 2 exactly when the squared deviation of the subsampled
// samples from their (truncated) mean reaches the threshold.
TEST_F(PreSearch, ActivityFlagsTheDeviationFromTheMean) {
    std::mt19937 rng(5);
    for (int n = 0; n < 4; ++n) {
        std::vector<uint8_t> luma(48 * 32), out(12 * 8);
        for (auto& v : luma) v = uint8_t(n == 3 ? 90 : rng() % (40 << n));
        subsamplePicture(luma.data(), 48, 32, out.data(), 0);
        int64_t total = 0, deviation = 0;
        for (uint8_t v : out) total += v;
        const int64_t mean = total / int64_t(out.size());
        for (uint8_t v : out) deviation += (mean - v) * (mean - v);
        for (KernelVariant variant : {0, 3}) {
            test::useKernels(variant);
            EXPECT_EQ(subsamplePicture(luma.data(), 48, 32, out.data(), deviation), 2);
            EXPECT_EQ(subsamplePicture(luma.data(), 48, 32, out.data(), deviation + 1), 1);
        }
    }
}

// Offsets run from -R to R - 2: the upper bound of the window is exclusive.
TEST_F(PreSearch, FindsExactCopiesOnlyInsideItsBounds) {
    struct Case {
        int32_t dx, dy;
        bool found;
    } cases[] = {{-14, -14, true}, {12, 12, true}, {-14, 12, true}, {13, 0, false},
                 {0, 13, false},   {0, 0, true},   {5, -7, true}};
    for (const Case& c : cases) {
        SubsampledPair pair;
        pair.plant(c.dx, c.dy);
        const SubsampledPoint p = pair.search(14, 100);
        EXPECT_EQ(p.x == kX0 + c.dx && p.y == kY0 + c.dy, c.found) << c.dx << "," << c.dy;
    }
}

// Equal SADs: the earlier position of the clockwise ring wins (top edge, right
// edge, bottom edge, left edge), and a SAD of 0 stops at once.
TEST_F(PreSearch, KeepsTheEarlierOfEqualMatchesInRingOrder) {
    struct Case {
        int32_t firstX, firstY, laterX, laterY;
    } cases[] = {{-4, -4, 4, 4}, {4, -4, -4, 0}, {0, 4, -4, 0}, {3, -4, 4, -3}};
    for (const Case& c : cases) {
        SubsampledPair pair;
        pair.plant(c.laterX, c.laterY, 1);
        pair.plant(c.firstX, c.firstY, 1);
        const SubsampledPoint p = pair.search(14, 100);
        EXPECT_EQ(p.x, kX0 + c.firstX);
        EXPECT_EQ(p.y, kY0 + c.firstY);
    }
}

// With no improvement after the start, a low-activity picture stops after the
// checkpoints of rings 1 and 2; a high-activity one goes on to ring 4.
TEST_F(PreSearch, CheckpointsStopAccordingToActivity) {
    SubsampledPair pair;
    pair.plant(0, 0, 1);  // start: SAD 16, better than any noise position
    pair.plant(4, 0);     // exact copy on ring 4
    EXPECT_EQ(pair.search(14, 1).x, kX0);
    EXPECT_EQ(pair.search(14, 2).x, kX0 + 4);
}

// The spiral written out: ring j of an offset square, clockwise from its
// top-left corner (right along the top, down the right, left along the
// bottom, up the left).
std::vector<std::pair<int32_t, int32_t>> ring(int32_t j) {
    if (j == 0) return {{0, 0}};
    std::vector<std::pair<int32_t, int32_t>> r;
    for (int32_t d = -j; d < j; ++d) r.push_back({d, -j});
    for (int32_t d = -j; d < j; ++d) r.push_back({j, d});
    for (int32_t d = j; d > -j; --d) r.push_back({d, j});
    for (int32_t d = j; d > -j; --d) r.push_back({-j, d});
    return r;
}

// Low-entropy samples, so that equal SADs are common and the spiral order decides.
uint8_t tieProneSample(std::mt19937& rng, int mode, int32_t x, int32_t y) {
    if (mode == 0) return uint8_t(rng() % 3);
    if (mode == 1) return uint8_t(rng() % 50 == 0 ? rng() : 40 * (x % 3) + 20 * (y % 2));
    return uint8_t(rng());
}

// The pre-search walked position by position with exact SADs against the
// bulk map and spiral: every radius, activity and start, including the edges.
TEST_F(PreSearch, ChoosesAsTheSpiralOfSingleSads) {
    std::mt19937 rng(21);
    SubsampledPair pair;
    const auto& plain = plainMotionKernels();
    for (KernelVariant variant : {0, 3}) {
        test::useKernels(variant);
        for (int n = 0; n < 3000; ++n) {
            if (n % 100 == 0) {
                const int mode = (n / 100) % 3;
                for (int32_t k = 0; k < kW4 * kH4; ++k) {
                    pair.current[k] = tieProneSample(rng, mode, k % kW4, k / kW4);
                    pair.anchor[k] = tieProneSample(rng, mode, k % kW4, k / kW4);
                }
            }
            const int32_t x0 = int32_t(rng() % (kW4 - 3)), y0 = int32_t(rng() % (kH4 - 3));
            const int32_t radius = 1 + int32_t(rng() % 16), activity = 1 + int32_t(rng() % 2);
            const int32_t xMin = std::max(0, x0 - radius), yMin = std::max(0, y0 - radius);
            const int32_t xMax = std::min(kW4 - 4, x0 + radius - 1) - 1;
            const int32_t yMax = std::min(kH4 - 4, y0 + radius - 1) - 1;
            auto sad = [&](int32_t x, int32_t y) {
                return plain.sadSubsampled(pair.current.data() + y0 * kW4 + x0,
                                           pair.anchor.data() + y * kW4 + x, kW4, kNoSadLimit);
            };
            int32_t bx = x0, by = y0, best = sad(x0, y0), stale = 0;
            for (int32_t j = 1; j <= radius && best != 0; ++j) {
                for (auto [dx, dy] : ring(j)) {
                    const int32_t x = x0 + dx, y = y0 + dy;
                    if (x < xMin || x > xMax || y < yMin || y > yMax) continue;
                    const int32_t s = sad(x, y);
                    if (s < best) best = s, bx = x, by = y, stale = 0;
                    if (s == 0) break;
                }
                if (best != 0 && (j == 1 || j == 2 || j == 4 || j == 8) && ++stale > activity)
                    break;
            }
            pair.map.resize(preSearchMapSize(radius));
            const SubsampledPoint p = preSearch(pair.current.data(), pair.anchor.data(), kW4, kH4,
                                                x0, y0, radius, activity, pair.map.data());
            ASSERT_EQ(p.x, bx) << "start " << x0 << "," << y0 << " radius " << radius;
            ASSERT_EQ(p.y, by) << "start " << x0 << "," << y0 << " radius " << radius;
        }
    }
}

// The refinement walked position by position with exact SADs against the
// bulk map: frames and fields, starts at the edges, rings within and beyond
// the mapped ones; then the 3x3 half-pel step on the reconstruction.
// Source, current and reconstructed planes of tie-prone samples; the
// reconstruction is the source off by at most 1.
struct RefinePlanes {
    int32_t width;
    std::vector<uint8_t> source, reconstruction, current;
    RefinePlanes(int32_t w, int32_t h)
        : width(w), source(w * h), reconstruction(w * h), current(w * h) {}
    void fill(std::mt19937& rng, int mode) {
        for (size_t k = 0; k < source.size(); ++k) {
            const int32_t x = int32_t(k) % width, y = int32_t(k) / width;
            source[k] = tieProneSample(rng, mode, x, y);
            current[k] = tieProneSample(rng, mode, x, y);
            reconstruction[k] = uint8_t(source[k] + rng() % 2);
        }
    }
};

TEST(RefineSearch, ChoosesAsTheSpiralOfSingleSads) {
    constexpr int32_t kW = 80, kH = 64;
    std::mt19937 rng(23);
    RefinePlanes planes(kW, kH);
    std::vector<uint8_t>&source = planes.source, &reconstruction = planes.reconstruction,
    &current = planes.current;
    const auto& plain = plainMotionKernels();
    for (KernelVariant variant : {0, 3}) {
        test::useKernels(variant);
        for (int n = 0; n < 4000; ++n) {
            if (n % 100 == 0) planes.fill(rng, (n / 100) % 3);
            const bool field = rng() % 2;
            const int32_t parity = field ? int32_t(rng() % 2) : 0;
            const ReferencePlane plane = {source.data() + parity * kW,
                                          reconstruction.data() + parity * kW, field ? 2 * kW : kW,
                                          kW, field ? kH / 2 : kH};
            const int32_t rows = field ? 8 : 16;
            const int32_t x0 = int32_t(rng() % (kW - 15)),
                          y0 = int32_t(rng() % (plane.height - rows + 1));
            RefineRequest r = {nullptr,
                               x0,
                               y0,
                               0,
                               0,
                               1 + int32_t(rng() % 9),
                               1 + int32_t(rng() % 9),
                               std::array{0, 1, 3, 4, 5, 7}[rng() % 6],
                               rows};
            r.startX = x0 + int32_t(rng() % (2 * r.rangeX + 1)) - r.rangeX;
            r.startY = y0 + int32_t(rng() % (2 * r.rangeY + 1)) - r.rangeY;
            // Half of the blocks are copies from the reference: SADs of 0 stop the spiral.
            r.block = rng() % 2
                          ? current.data() + y0 * plane.stride + x0
                          : plane.source +
                                std::clamp(r.startY + 1, 0, plane.height - rows) * plane.stride +
                                std::clamp(r.startX - 1, 0, kW - 16);
            const SearchWindow w = refineWindow(plane, x0, y0, r.rangeX, r.rangeY, rows);
            const int32_t sx = std::clamp(r.startX, w.xMin, w.xMax);
            const int32_t sy = std::clamp(r.startY, w.yMin, w.yMax);
            auto sad = [&](const uint8_t* p, int32_t hx, int32_t hy) {
                return plain.sadHalfPel(p, r.block, plane.stride, hx, hy, rows, kNoSadLimit);
            };
            int32_t bx = sx, by = sy, best = kNoSadLimit;
            for (int32_t j = 0; j <= r.rings && best != 0; ++j) {
                for (auto [dx, dy] : ring(j)) {
                    const int32_t x = sx + dx, y = sy + dy;
                    if (!w.contains(x, y)) continue;
                    const int32_t s = sad(plane.source + y * plane.stride + x, 0, 0);
                    if (s < best) best = s, bx = x, by = y;
                    if (s == 0) break;
                }
            }
            Match expected = {kNoSadLimit, 2 * bx, 2 * by};
            for (int32_t y = 2 * by - 1; y <= 2 * by + 1; ++y) {
                for (int32_t x = 2 * bx - 1; x <= 2 * bx + 1; ++x) {
                    if (x < 0 || y < 0 || x > 2 * (kW - 16) || y > 2 * (plane.height - rows))
                        continue;
                    const int32_t s = sad(plane.reconstruction + (y >> 1) * plane.stride + (x >> 1),
                                          x & 1, y & 1);
                    if (s < expected.sad) expected = {s, x, y};
                }
            }
            const Match m = refineSearch(plane, r);
            ASSERT_EQ(m.sad, expected.sad) << "case " << n;
            ASSERT_EQ(m.x, expected.x) << "case " << n;
            ASSERT_EQ(m.y, expected.y) << "case " << n;
        }
    }
}

// A frame refinement that adds up the kept SADs of the four field refinements
// of its block chooses as one that measures its own: interior and edge
// blocks, starts anywhere in range, copies of the reference (SAD 0).
TEST(RefineSearch, FrameSadsFromFieldHalvesChooseAsMeasured) {
    constexpr int32_t kW = 96, kH = 96;
    std::mt19937 rng(31);
    RefinePlanes planes(kW, kH);
    std::vector<uint8_t>&source = planes.source, &reconstruction = planes.reconstruction,
    &current = planes.current;
    test::useKernels(3);
    int32_t derived = 0;
    for (int n = 0; n < 3000; ++n) {
        if (n % 100 == 0) planes.fill(rng, (n / 100) % 3);
        const ReferencePlane frame = {source.data(), reconstruction.data(), kW, kW, kH};
        const int32_t x0 = int32_t(rng() % (kW - 15)), y0 = 16 * int32_t(rng() % (kH / 16));
        const int32_t range = 1 + int32_t(rng() % 12), rings = std::min(range, kMapRings);
        const int32_t startX = x0 + int32_t(rng() % (2 * range + 1)) - range;
        const int32_t startY = y0 + int32_t(rng() % (2 * range + 1)) - range;
        const uint8_t* block = rng() % 2 ? current.data() + y0 * kW + x0
                                         : source.data() + std::clamp(startY + 1, 0, kH - 16) * kW +
                                               std::clamp(startX - 1, 0, kW - 16);
        FieldSads halves[2][2];
        for (int r = 0; r < 2; ++r) {
            for (int f = 0; f < 2; ++f) {
                const ReferencePlane field = {source.data() + f * kW,
                                              reconstruction.data() + f * kW, 2 * kW, kW, kH / 2};
                RefineRequest req = {block + r * kW, x0,    y0 / 2, startX, startY / 2,
                                     range,          range, rings,  8};
                req.keep = &halves[r][f];
                refineSearch(field, req);
            }
        }
        RefineRequest req = {block, x0, y0, startX, startY, range, range, rings, 16};
        const Match measured = refineSearch(frame, req);
        req.halves = &halves;
        const Match added = refineSearch(frame, req);
        ASSERT_EQ(added.sad, measured.sad) << "case " << n;
        ASSERT_EQ(added.x, measured.x) << "case " << n;
        ASSERT_EQ(added.y, measured.y) << "case " << n;
        derived += halves[0][0].area.xMin <= halves[0][0].area.xMax;
    }
    EXPECT_GT(derived, 1000);  // most blocks had field maps to add up
}

// Pictures for estimateMotion: crops of one large texture, the current one
// moved by a known vector (in half-pels) against the reference.
class KnownShift : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 352, kHeight = 288, kMargin = 80;

    void SetUp() override {
        test::setGeometry(kWidth, kHeight);
        test::useKernels(3);
        texture_ = test::texture(kWidth + 2 * kMargin, kHeight + 2 * kMargin, 11, 4);
        ASSERT_TRUE(allocateMotionData());
        mbs_.assign(size_t(kWidth / 16) * (kHeight / 16), MacroblockInfo{});
    }
    void TearDown() override { releaseMotionData(); }

    uint8_t at(int32_t x, int32_t y) const {
        return texture_[size_t(y + kMargin) * (kWidth + 2 * kMargin) + x + kMargin];
    }
    // current(x, y) = reference at (x, y) + vector/2, half-pel samples rounded as the standard
    // does.
    void fill(Picture& reference, Picture& current, int32_t vx, int32_t vy) const {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                reference.y(x, y) = at(x, y);
                const int32_t sx = x + (vx >> 1), sy = y + (vy >> 1);
                const int32_t a = at(sx, sy), b = at(sx + 1, sy), c = at(sx, sy + 1),
                              d = at(sx + 1, sy + 1);
                const int32_t h = vx & 1, v = vy & 1;
                current.y(x, y) = uint8_t(h && v ? (a + b + c + d + 2) >> 2
                                          : h    ? (a + b + 1) >> 1
                                          : v    ? (a + c + 1) >> 1
                                                 : a);
            }
        }
    }

    std::vector<uint8_t> texture_;
    std::vector<MacroblockInfo> mbs_;
};

// Full-pel shifts whose subsampled shift is exact (within ring 4, which a
// busy picture always reaches) are found for every interior macroblock. For
// half-pel shifts the full-pel stage may settle next to the vector so that
// the 3x3 half-pel step cannot reach it; nearly all are still exact.
TEST_F(KnownShift, PPictureFindsTheShiftOfInteriorMacroblocks) {
    struct Case {
        int32_t vx, vy;  // half-pels
        double exactShare;
    } cases[] = {{-24, 16, 1.0}, {32, -16, 1.0}, {-32, 32, 1.0}, {8, 0, 1.0},  {0, 0, 1.0},
                 {17, -8, 0.9},  {-31, 25, 0.9}, {3, -5, 0.9},   {-1, 1, 0.85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "vector " << c.vx << "," << c.vy);
        Picture reference, current;
        fill(reference, current, c.vx, c.vy);
        motionMaxima() = {0, 0, 0, 0};
        // An I picture first makes the reference the newest subsampled anchor.
        ASSERT_TRUE(estimateMotion(reference.frame, reference.frame, reference.frame,
                                   reference.frame, reference.frame, reference.frame, 0, 0, 0, 0,
                                   mbs_.data(), 1, false, false));
        ASSERT_TRUE(estimateMotion(reference.frame, current.frame, reference.frame, current.frame,
                                   current.frame, current.frame, 0, 0, 0, 0, mbs_.data(), 2, false,
                                   false));
        int interior = 0, exact = 0;
        for (int32_t row = 0; row < kHeight / 16; ++row) {
            for (int32_t col = 0; col < kWidth / 16; ++col) {
                const int32_t x = 16 * col + c.vx / 2, y = 16 * row + c.vy / 2;
                if (x < 8 || y < 8 || x > kWidth - 24 || y > kHeight - 24) continue;
                const MacroblockInfo& mb = mbs_[row * (kWidth / 16) + col];
                ++interior;
                // A still picture is predicted from the co-located block without a vector.
                const int32_t type = c.vx || c.vy ? kMbForward : 0;
                exact += mb.mbType == type && mb.motionType == kMotionFrame &&
                         mb.mv[0][0][0] == c.vx && mb.mv[0][0][1] == c.vy && mb.variance == 0;
            }
        }
        EXPECT_GT(interior, 200);
        EXPECT_GE(exact, c.exactShare * interior) << exact << " of " << interior;
        EXPECT_GE(motionMaxima().forwardX, std::abs(c.vx) / 2);
        EXPECT_GE(motionMaxima().forwardY, std::abs(c.vy) / 2);
        EXPECT_LE(motionMaxima().forwardX, 62);
    }
}

}  // namespace
}  // namespace morvane
