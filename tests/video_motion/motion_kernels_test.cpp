// Every packed motion kernel against its plain form on random and extreme inputs.
#include "video/motion_kernels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace morvane {
namespace {

constexpr int kCases = 1'000'000;
constexpr int32_t kStride = 48;  // room for a 16x16 block plus the half-pel column and row

// Cases are windows into random pools: uniform bytes, only 0 and 255, and a
// "near" pool within +-4 of the uniform one, so that SADs fall below the limits.
class Cases {
public:
    explicit Cases(uint32_t seed) : rng_(seed) {
        for (auto& pool : pools_) pool.resize(kPoolBytes);
        for (size_t k = 0; k < kPoolBytes; ++k) {
            pools_[0][k] = uint8_t(rng_());
            pools_[1][k] = rng_() % 2 ? 255 : 0;
            pools_[2][k] = uint8_t(std::clamp(int(pools_[0][k]) + int(rng_() % 9) - 4, 0, 255));
        }
        flat_[0].assign(kStride * 20, 0);
        flat_[1].assign(kStride * 20, 255);
    }

    void next() {
        const uint32_t bits = rng_();
        const int mode = int(bits % 3);
        const size_t at = rng_() % (kPoolBytes - kStride * 20);
        ref_ = pools_[mode == 1 ? 1 : 0].data() + at;
        back_ = pools_[mode == 1 ? 1 : 0].data() + rng_() % (kPoolBytes - kStride * 20);
        block_ = mode == 2 ? pools_[2].data() + at
                           : pools_[mode].data() + rng_() % (kPoolBytes - kStride * 20);
        if ((bits >> 8) % 64 == 0) block_ = flat_[(bits >> 14) & 1].data();
        hx_ = (bits >> 2) & 1, hy_ = (bits >> 3) & 1, bx_ = (bits >> 4) & 1, by_ = (bits >> 5) & 1;
        rows_ = (bits >> 6) & 1 ? 16 : 8;
        limit_ = int32_t((bits >> 16) % 3 == 0 ? kNoSadLimit : rng_() % 4096);
    }

    const uint8_t* ref() const { return ref_; }
    const uint8_t* back() const { return back_; }
    const uint8_t* block() const { return block_; }
    int32_t hx_ = 0, hy_ = 0, bx_ = 0, by_ = 0, rows_ = 16, limit_ = 0;

private:
    static constexpr size_t kPoolBytes = 1 << 20;
    std::mt19937 rng_;
    std::vector<uint8_t> pools_[3], flat_[2];
    const uint8_t *ref_ = nullptr, *back_ = nullptr, *block_ = nullptr;
};

// Below the limit the values agree; at or above it both report >= limit.
void expectLimited(int32_t plain, int32_t packed, int32_t limit, const char* name) {
    if (plain < limit) {
        ASSERT_EQ(packed, plain) << name;
    } else {
        ASSERT_GE(packed, limit) << name;
    }
}

std::vector<std::pair<const char*, const MotionKernelSet*>> packedSets() {
    std::vector<std::pair<const char*, const MotionKernelSet*>> sets = {
        {"sse2", &sse2MotionKernels()}};
    if (detectInstructionSet() == InstructionSet::kAvx2)
        sets.push_back({"avx2", &avx2MotionKernels()});
    return sets;
}

// The values of every single-block kernel on one case.
struct CaseValues {
    int32_t sadHalfPel, sseHalfPel, sadBidirectional, sseBidirectional, blockVariance,
        sadSubsampled;
    int32_t neighbours[9];  // of the full-pel corner one row and column in
    SampleSums frameSums, fieldSums;  // of the block's top-left 8x8, rows and alternate rows
};

CaseValues valuesOf(const MotionKernelSet& k, const Cases& c) {
    CaseValues v;
    v.sadHalfPel = k.sadHalfPel(c.ref(), c.block(), kStride, c.hx_, c.hy_, c.rows_, c.limit_);
    v.sseHalfPel = k.sseHalfPel(c.ref(), c.block(), kStride, c.hx_, c.hy_, c.rows_);
    v.sadBidirectional = k.sadBidirectional(c.ref(), c.back(), c.block(), kStride, c.hx_, c.hy_,
                                            c.bx_, c.by_, c.rows_);
    v.sseBidirectional = k.sseBidirectional(c.ref(), c.back(), c.block(), kStride, c.hx_, c.hy_,
                                            c.bx_, c.by_, c.rows_);
    v.blockVariance = k.blockVariance(c.block(), kStride);
    v.sadSubsampled = k.sadSubsampled(c.block(), c.ref(), kStride, c.limit_);
    k.sadHalfPelNeighbours(c.ref() + kStride + 1, c.block(), kStride, c.rows_, v.neighbours);
    v.frameSums = k.blockSums8(c.block(), kStride);
    v.fieldSums = k.blockSums8(c.block() + kStride + 8, 2 * kStride);
    return v;
}

TEST(MotionKernels, PackedFormsEqualPlainOnAMillionCases) {
    const auto sets = packedSets();
    Cases c(7);
    for (int n = 0; n < kCases; ++n) {
        c.next();
        const CaseValues plain = valuesOf(plainMotionKernels(), c);
        for (const auto& [name, packed] : sets) {
            const CaseValues v = valuesOf(*packed, c);
            expectLimited(plain.sadHalfPel, v.sadHalfPel,
                          c.hx_ | c.hy_ ? kNoSadLimit + 1 : c.limit_, name);
            ASSERT_EQ(v.sseHalfPel, plain.sseHalfPel) << name;
            ASSERT_EQ(v.sadBidirectional, plain.sadBidirectional) << name;
            ASSERT_EQ(v.sseBidirectional, plain.sseBidirectional) << name;
            ASSERT_EQ(v.blockVariance, plain.blockVariance) << name;
            expectLimited(plain.sadSubsampled, v.sadSubsampled, c.limit_, name);
            for (int k = 0; k < 9; ++k)
                ASSERT_EQ(v.neighbours[k], plain.neighbours[k]) << name << " neighbour " << k;
            for (const auto& [got, want] : {std::pair(v.frameSums, plain.frameSums),
                                            std::pair(v.fieldSums, plain.fieldSums)}) {
                ASSERT_EQ(got.sum, want.sum) << name;
                ASSERT_EQ(got.squares, want.squares) << name;
            }
        }
    }
}

// The bulk SAD map of the pre-search: every position of random areas, every
// column count up to past a 32-position step and a 16-position one (the
// partial last steps).
TEST(MotionKernels, SubsampledMapsEqualPlain) {
    std::mt19937 rng(9);
    std::vector<uint8_t> picture(kStride * 48 + kSubsampledOverread);
    for (auto& v : picture) v = uint8_t(rng() % 3 == 0 ? (rng() % 2) * 255 : rng());
    std::vector<uint16_t> expected(40 * 42), actual(40 * 42);
    for (const auto& [name, set] : packedSets()) {
        for (int n = 0; n < 2000; ++n) {
            const int32_t columns = 1 + int32_t(rng() % 40), rows = 1 + int32_t(rng() % 40);
            const int32_t outStride = columns + int32_t(rng() % 3);
            const uint8_t* block = picture.data() + rng() % (kStride * 40);
            // Every fourth area ends kSubsampledOverread bytes before the buffer
            // does, so that a longer read shows under the sanitizers.
            const uint8_t* area = n % 4 == 0
                                      ? picture.data() + picture.size() - kSubsampledOverread -
                                            (rows + 2) * kStride - (columns + 3)
                                      : picture.data() + (rng() % 4) * kStride + rng() % 4;
            std::fill(expected.begin(), expected.end(), 7);
            std::fill(actual.begin(), actual.end(), 7);
            plainMotionKernels().sadSubsampledMap(block, area, kStride, columns, rows,
                                                  expected.data(), outStride);
            set->sadSubsampledMap(block, area, kStride, columns, rows, actual.data(), outStride);
            ASSERT_EQ(actual, expected) << name << " " << columns << "x" << rows;
        }
    }
    // A map entry is the plain 4x4 SAD of its position.
    plainMotionKernels().sadSubsampledMap(picture.data(), picture.data() + 5 * kStride + 3, kStride,
                                          2, 1, expected.data(), 2);
    EXPECT_EQ(expected[1],
              plainMotionKernels().sadSubsampled(picture.data(), picture.data() + 5 * kStride + 4,
                                                 kStride, kNoSadLimit));
}

// The bulk full-pel map of the refinement on over a million positions: areas
// of 1..20 columns (groups of eight and the single columns after them) and
// 1..9 rows, 16, 8 or any block rows, on uniform, 0/255-only and nearly equal
// pictures. Some areas end at the last byte of the buffer, so a read past the
// blocks shows under the sanitizers.
TEST(MotionKernels, FullPelMapsEqualPlain) {
    constexpr int32_t kRows = 40;
    std::mt19937 rng(13);
    std::vector<uint8_t> picture(kStride * kRows);
    std::vector<uint16_t> expected(22 * 9 + 1), actual(22 * 9 + 1);
    int64_t positions = 0;
    for (int n = 0; positions < 1'100'000; ++n) {
        if (n % 500 == 0) {
            const int mode = (n / 500) % 3;
            for (size_t k = 0; k < picture.size(); ++k) {
                const uint8_t uniform = uint8_t(rng());
                picture[k] = mode == 0   ? uniform
                             : mode == 1 ? uint8_t(rng() % 2 ? 255 : 0)
                                         : uint8_t(120 + rng() % 9);
            }
        }
        const int32_t columns = 1 + int32_t(rng() % 20), rows = 1 + int32_t(rng() % 9);
        const int32_t blockRows = std::array{16, 8, 1 + int32_t(rng() % 16)}[rng() % 3];
        const int32_t outStride = columns + int32_t(rng() % 3);
        const int32_t spanX = 15 + columns, spanY = blockRows + rows - 1;
        const uint8_t* block = picture.data() + (rng() % (kRows - 16)) * kStride + rng() % 32;
        const uint8_t* area = rng() % 4 == 0
                                  ? picture.data() + picture.size() - (spanY - 1) * kStride - spanX
                                  : picture.data() + (rng() % (kRows - spanY + 1)) * kStride +
                                        rng() % (kStride - spanX + 1);
        plainMotionKernels().sadFullPelMap(block, area, kStride, blockRows, columns, rows,
                                           expected.data(), outStride);
        for (const auto& [name, set] : packedSets()) {
            std::fill(actual.begin(), actual.end(), 7);
            set->sadFullPelMap(block, area, kStride, blockRows, columns, rows, actual.data(),
                               outStride);
            for (int32_t y = 0; y < rows; ++y)
                for (int32_t x = 0; x < columns; ++x)
                    ASSERT_EQ(actual[y * outStride + x], expected[y * outStride + x])
                        << name << " " << columns << "x" << rows << " block rows " << blockRows;
            ASSERT_EQ(actual[rows * outStride], 7) << name << ": wrote past the map";
        }
        positions += columns * rows;
    }
}

// The first minimum of random SAD maps: areas from 1x1 to wider than two
// registers, centres inside and outside them, few distinct values so that
// ties are common, the extremes 0 and 65280 (flipped signs in the packed
// compare), and limits around the minimum; areas within wider maps and whole
// maps. The packed forms read only the area: some end at the buffer's last
// entry.
TEST(MotionKernels, FirstMinimumEqualsPlain) {
    std::mt19937 rng(17);
    std::vector<uint16_t> map(40 * 30);
    for (int n = 0; n < 200'000; ++n) {
        if (n % 100 == 0) {
            const int mode = (n / 100) % 3;
            for (auto& v : map) {
                v = mode == 0   ? uint16_t(rng() % 4)
                    : mode == 1 ? uint16_t(rng() % 2 ? 65280 : 32767 + rng() % 3)
                                : uint16_t(rng());
            }
        }
        const int32_t columns = 1 + int32_t(rng() % 30), rows = 1 + int32_t(rng() % 29);
        // A third of the areas are whole maps: their rows follow each other.
        const int32_t stride = n % 3 == 0 ? columns : 40;
        const int32_t last = int32_t(map.size()) - (rows - 1) * stride - columns;
        const int32_t at = rng() % 4 == 0 ? last : int32_t(rng() % (last + 1));
        const int32_t cx = int32_t(rng() % (columns + 4)) - 2, cy = int32_t(rng() % (rows + 4)) - 2;
        const int32_t limit = rng() % 2 ? kNoSadLimit : int32_t(map[at]) + int32_t(rng() % 3) - 1;
        const MapMinimum expected = plainMotionKernels().firstMinimum(map.data() + at, stride,
                                                                      columns, rows, cx, cy, limit);
        for (const auto& [name, set] : packedSets()) {
            const MapMinimum actual =
                set->firstMinimum(map.data() + at, stride, columns, rows, cx, cy, limit);
            ASSERT_EQ(actual.sad, expected.sad) << name << " " << columns << "x" << rows;
            ASSERT_EQ(actual.x, expected.x) << name << " " << columns << "x" << rows;
            ASSERT_EQ(actual.y, expected.y) << name << " " << columns << "x" << rows;
        }
    }
}

// The plain first minimum by hand: the spiral ranks ring 1 clockwise from its
// top-left corner, inner rings first; an empty area gives no SAD.
TEST(MotionKernels, FirstMinimumFollowsTheSpiral) {
    EXPECT_EQ(spiralRank(0, 0), 0);
    const int32_t ringOne[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                   {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(spiralRank(ringOne[k][0], ringOne[k][1]), 1 + k);
    EXPECT_EQ(spiralRank(-2, -2), 9);
    EXPECT_EQ(spiralRank(-2, -1), 24);
    // Equal SADs at (0, 0), (2, 2) and (1, 2) around (1, 1): ring 1's top-left corner wins.
    std::vector<uint16_t> map(3 * 3, 9);
    map[0] = map[8] = map[7] = 4;
    const auto& plain = plainMotionKernels();
    const MapMinimum m = plain.firstMinimum(map.data(), 3, 3, 3, 1, 1, kNoSadLimit);
    EXPECT_EQ(m.sad, 4);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    // Not below the limit: the SAD alone, the centre standing in for the position.
    const MapMinimum held = plain.firstMinimum(map.data(), 3, 3, 3, 1, 1, 4);
    EXPECT_EQ(held.sad, 4);
    EXPECT_EQ(held.x, 1);
    EXPECT_EQ(held.y, 1);
    EXPECT_EQ(plain.firstMinimum(map.data(), 3, 0, 3, 1, 1, kNoSadLimit).sad, kNoSadLimit);
}

// The pre-search's subsampled pictures: widths with and without a remainder
// past the groups of four outputs, uniform bytes, only 0 and 255, and a flat
// grey, against the plain form; the sums against the outputs themselves.
TEST(MotionKernels, SubsampledPicturesEqualPlain) {
    std::mt19937 rng(23);
    for (int32_t width : {4, 12, 16, 20, 52, 352, 720}) {
        for (int mode = 0; mode < 3; ++mode) {
            const int32_t height = 4 * (1 + int32_t(rng() % 6)), w4 = width / 4, h4 = height / 4;
            std::vector<uint8_t> luma(size_t(width) * height);
            for (auto& v : luma)
                v = mode == 0 ? uint8_t(rng()) : mode == 1 ? (rng() % 2 ? 255 : 0) : 77;
            std::vector<uint8_t> expected(size_t(w4) * h4), actual(expected.size());
            const SampleSums plain =
                plainMotionKernels().subsampleQuarter(luma.data(), width, w4, h4, expected.data());
            int64_t sum = 0, squares = 0;
            for (uint8_t v : expected) sum += v, squares += v * v;
            EXPECT_EQ(plain.sum, sum);
            EXPECT_EQ(plain.squares, squares);
            for (const auto& [name, set] : packedSets()) {
                const SampleSums packed =
                    set->subsampleQuarter(luma.data(), width, w4, h4, actual.data());
                ASSERT_EQ(actual, expected) << name << " " << width << "x" << height;
                EXPECT_EQ(packed.sum, sum) << name;
                EXPECT_EQ(packed.squares, squares) << name;
            }
        }
    }
    // (16 * 255 + 8) >> 4 = 255, (16 * 1 + 8) >> 4 = 1, (8 + 8) >> 4 = 1, (7 + 8) >> 4 = 0.
    std::vector<uint8_t> luma(16 * 4, 255), out(4);
    for (int32_t k = 0; k < 4; ++k) std::fill_n(luma.begin() + 16 * k + 4, 4, uint8_t(1));
    for (int32_t k = 0; k < 4; ++k) std::fill_n(luma.begin() + 16 * k + 8, 8, uint8_t(0));
    luma[8] = luma[24] = 4;  // the third block sums to 8
    luma[12] = 7;            // the fourth to 7
    for (const MotionKernelSet* k : {&plainMotionKernels(), packedSets()[0].second}) {
        const SampleSums s = k->subsampleQuarter(luma.data(), 16, 4, 1, out.data());
        EXPECT_THAT(out, ::testing::ElementsAre(255, 1, 1, 0));
        EXPECT_EQ(s.sum, 257);
        EXPECT_EQ(s.squares, 255 * 255 + 2);
    }
}

// Hand-computed values: the four-sample rounding, the largest sums, and a
// white block whose squared sum exceeds 32 bits.
TEST(MotionKernels, HandComputedValues) {
    std::vector<uint8_t> ref(kStride * 20, 0), block(kStride * 20, 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < kStride; ++x) ref[y * kStride + x] = uint8_t((x + y) % 2 ? 1 : 0);
    // Every 2x2 mean of a checkerboard of 0/1 is (0+1+1+0+2)>>2 = 1; halves give (0+1+1)>>1 = 1.
    for (const auto& [name, set] : packedSets()) {
        for (const MotionKernelSet* k : {&plainMotionKernels(), set}) {
            EXPECT_EQ(k->sadHalfPel(ref.data(), block.data(), kStride, 1, 1, 16, kNoSadLimit), 256)
                << name;
            EXPECT_EQ(k->sadHalfPel(ref.data(), block.data(), kStride, 1, 0, 8, kNoSadLimit), 128)
                << name;
            EXPECT_EQ(k->sseHalfPel(ref.data(), block.data(), kStride, 0, 0, 16), 128) << name;
            int32_t nine[9];
            k->sadHalfPelNeighbours(ref.data() + kStride + 1, block.data(), kStride, 16, nine);
            EXPECT_THAT(nine, ::testing::ElementsAre(256, 256, 256, 256, 128, 256, 256, 256, 256))
                << name;
            std::vector<uint8_t> white(kStride * 20, 255);
            EXPECT_EQ(k->blockVariance(white.data(), kStride), 0) << name;
            EXPECT_EQ(k->blockSums8(white.data(), kStride).sum, 64 * 255) << name;
            EXPECT_EQ(k->blockSums8(white.data(), kStride).squares, 64 * 255 * 255) << name;
            EXPECT_EQ(k->sadHalfPel(white.data(), block.data(), kStride, 0, 0, 16, kNoSadLimit),
                      65280)
                << name;
            EXPECT_EQ(k->sseBidirectional(white.data(), block.data(), block.data(), kStride, 0, 0,
                                          0, 0, 16),
                      256 * 128 * 128)
                << name;
            EXPECT_EQ(k->sadSubsampled(white.data(), block.data(), kStride, kNoSadLimit), 16 * 255)
                << name;
            // Every position of a white area against a black block: the largest
            // sum, which only just fits the 16-bit entries.
            std::vector<uint16_t> map(9 * 9);
            k->sadFullPelMap(block.data(), white.data(), kStride, 16, 9, 4, map.data(), 9);
            EXPECT_EQ(std::count(map.begin(), map.begin() + 36, 65280), 36) << name;
            // A ramp v(x, y) = x + 2y against a black block, 16 rows at (px, py):
            // sum over r, k < 16 of (px + k + 2(py + r)) = 256 px + 512 py + 5760.
            std::vector<uint8_t> ramp(kStride * 30);
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < kStride; ++x) ramp[y * kStride + x] = uint8_t(x + 2 * y);
            k->sadFullPelMap(block.data(), ramp.data() + kStride + 2, kStride, 16, 9, 9, map.data(),
                             9);
            for (int32_t py = 0; py < 9; ++py)
                for (int32_t px = 0; px < 9; ++px)
                    EXPECT_EQ(map[py * 9 + px], 256 * (px + 2) + 512 * (py + 1) + 5760)
                        << name << " " << px << "," << py;
        }
    }
}

}  // namespace
}  // namespace morvane
