// Coding order, display indices and GOP sizes of the sequence loop.
#include "video/sequence_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

std::string orderOf(int32_t N, int32_t M, int32_t frameCount) {
    std::string s;
    for (int32_t i = 0; i < frameCount; ++i) {
        const CodingStep step = codingStep(i, N, M, frameCount);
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

TEST(SequenceOrder, ShortSequences) {
    EXPECT_EQ(orderOf(15, 3, 1), "I0 ");
    EXPECT_EQ(orderOf(15, 3, 2), "I0 P1 ");
    EXPECT_EQ(orderOf(15, 3, 3), "I0 P2 B1 ");
    EXPECT_EQ(orderOf(1, 1, 3), "I0 I1 I2 ");
    EXPECT_EQ(orderOf(4, 1, 6), "I0 P1 P2 P3 I4 P5 ");
}

}  // namespace
}  // namespace morvane
