// Coding order, display indices and GOP sizes of the sequence loop.
#include "video/sequence_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

std::string orderOf(int32_t N, int32_t M, int32_t frameCount, bool closed = false) {
    std::string s;
    for (int32_t i = 0; i < frameCount; ++i) {
        const CodingStep step = codingStep(i, N, M, frameCount, closed);
        s.push_back(" IPB"[step.pictureType]);
        s.append(std::to_string(step.displayIndex));
        s.push_back(' ');
    }
    return s;
}

TEST(SequenceOrder, Gop15By3Over40Frames) {
    EXPECT_EQ(orderOf(15, 3, 40),
              "I0 P3 B1 B2 P6 B4 B5 P9 B7 B8 P12 B10 B11 I15 B13 B14 P18 B16 B17 P21 B19 B20 "
              "P24 B22 B23 P27 B25 B26 I30 B28 B29 P33 B31 B32 P36 B34 B35 P39 B37 B38 ");
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < 40; ++i) {
        if (codingStep(i, 15, 3, 40).pictureType == 1) starts.push_back(i);
        EXPECT_EQ(gopStartOf(i, 15, 3), i < 13 ? 0 : (i < 28 ? 13 : 28));
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 13, 28}));
    EXPECT_EQ(gopSize(15, 3, 0, 40).n, 13);
    EXPECT_EQ(gopSize(15, 3, 13, 40).n, 15);
    EXPECT_EQ(gopSize(15, 3, 28, 40).n, 12);
    // Motion table entries: P uses 0, B pictures their distance from the older reference.
    EXPECT_EQ(codingStep(2, 15, 3, 40).motionEntry, 1);
    EXPECT_EQ(codingStep(3, 15, 3, 40).motionEntry, 2);
    EXPECT_EQ(codingStep(4, 15, 3, 40).motionEntry, 0);
}

TEST(SequenceOrder, PictureCountsOfGops) {
    struct Case {
        int32_t N, M, gopStart, frameCount, n, np, nb;
    };
    const Case cases[] = {
        {15, 3, 0, 40, 13, 4, 8},    // I P B B P B B P B B P B B
        {15, 3, 13, 40, 15, 4, 10},  // I B B P B B P B B P B B P B B
        {15, 3, 28, 40, 12, 3, 8},  {12, 3, 0, 100, 10, 3, 6},
        {15, 1, 0, 10, 10, 9, 0},   {1, 1, 5, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const GopSize g = gopSize(c.N, c.M, c.gopStart, c.frameCount);
        EXPECT_EQ(g.n, c.n);
        EXPECT_EQ(g.np, c.np) << c.gopStart;
        EXPECT_EQ(g.nb, c.nb) << c.gopStart;
    }
}

// Closed GOPs: each one shown from its I picture, no B picture before it.
TEST(SequenceOrder, ClosedGopsTakeTheFirstGopsShape) {
    EXPECT_EQ(orderOf(15, 3, 30, true),
              "I0 P3 B1 B2 P6 B4 B5 P9 B7 B8 P12 B10 B11 "
              "I13 P16 B14 B15 P19 B17 B18 P22 B20 B21 P25 B23 B24 "
              "I26 P29 B27 B28 ");
    // 16 = 1 + 5 x 3 pictures keeps a P picture last; 18 by 3 gives 16 too.
    EXPECT_EQ(orderOf(16, 3, 20, true),
              "I0 P3 B1 B2 P6 B4 B5 P9 B7 B8 P12 B10 B11 P15 B13 B14 I16 P19 B17 B18 ");
    EXPECT_EQ(gopStartOf(31, 18, 3, true), 16);
    EXPECT_EQ(orderOf(4, 1, 6, true), "I0 P1 P2 P3 I4 P5 ");
    EXPECT_EQ(orderOf(15, 3, 15, true).substr(42), "I13 P14 ");  // the end cuts the last GOP short
    const GopSize g = gopSize(15, 3, 13, 40, true);
    EXPECT_EQ(g.n, 13);
    EXPECT_EQ(g.np, 4);
    EXPECT_EQ(g.nb, 8);
    // Every picture is shown once.
    for (int32_t n : {1, 2, 14, 15, 16, 40}) {
        std::vector<int> shown(n, 0);
        for (int32_t i = 0; i < n; ++i) ++shown[codingStep(i, 15, 3, n, true).displayIndex];
        EXPECT_EQ(shown, std::vector<int>(n, 1)) << n;
    }
}

TEST(SequenceOrder, ShortSequences) {
    EXPECT_EQ(orderOf(15, 3, 1), "I0 ");
    EXPECT_EQ(orderOf(15, 3, 2), "I0 P1 ");
    EXPECT_EQ(orderOf(15, 3, 3), "I0 P2 B1 ");
    EXPECT_EQ(orderOf(1, 1, 3), "I0 I1 I2 ");
    EXPECT_EQ(orderOf(4, 1, 6), "I0 P1 P2 P3 I4 P5 ");
}

}  // namespace
}  // namespace morvane
