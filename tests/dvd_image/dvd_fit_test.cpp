// The DVD fit's model against hand-computed values: which titles a measured
// disc codes again, at what rate and matrices, and what fits.
//
// A PAL disc of 10 000 000 bytes with Layer II sound: beside the video a
// title takes 224 000 * 1.03 + 32 768 = 263 488 bit/s, 329 360 bytes in 10 s;
// 2 Mbit/s of video in 10 s promise 2e6 * 1.03 * 10 / 8 = 2 575 000 bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "base/progress.h"
#include "disc/disc_fit.h"
#include "disc/dvd_authoring.h"
#include "temp_dir.h"

namespace {

using namespace morvane;

DiscRequest tenMillionBytes() {
    DiscRequest r;
    r.discBytes = 10000000;
    r.tvStandard = 1;
    return r;
}

FitTitle title(double rate, int64_t bytes, double matrixScale = 1, double seconds = 10) {
    FitTitle t;
    t.seconds = seconds;
    t.rate = rate;
    t.bytes = bytes;
    t.matrixScale = matrixScale;
    return t;
}

// Coded before at 1.8 Mbit/s to the same bytes: the coder does not follow its rate.
FitTitle deaf(double rate, int64_t bytes) {
    FitTitle t = title(rate, bytes);
    t.lastRate = 1.8e6;
    t.lastBytes = bytes;
    t.lastScale = 1;
    return t;
}

TEST(DvdFit, AMeasuredDiscCodesAgainWhatMissedItsShare) {
    struct Case {
        const char* name;
        std::vector<FitTitle> titles;
        int64_t image;
        FitVerdict verdict;
        std::vector<double> rates, scales;  // of the titles after the check
        std::vector<bool> again;
    } cases[] = {
        {"97 %: done", {title(2e6, 9000000)}, 9700000, FitVerdict::Fits, {2e6}, {1}, {false}},
        // Structure 1 500 000; the aim 9 800 000 leaves 7 970 640 of video for
        // the 8 670 640 made: factor 0.919268. The title came out at 3.37
        // times its rate, so its matrices grow by factor^-6 as well.
        {"over, the coder could not come down",
         {title(2e6, 9000000)},
         10500000,
         FitVerdict::CodeAgain,
         {1838536},
         {1.657096},
         {true}},
        // The first title kept its share (2 904 360 promised): only the second
        // is coded again: (9 800 000 - 1 300 000 - 2 900 000 - 329 360) /
        // 5 670 640 = 0.929461.
        {"over, one of two overshot",
         {title(2e6, 2900000), title(2e6, 6000000)},
         10200000,
         FitVerdict::CodeAgain,
         {2e6, 1858922},
         {1, 1.551002},
         {false, true}},
        // Exactly its promise, 80 % of the disc: 4 375 000 / 2 575 000 more.
        {"under, the coder follows its rate",
         {title(2e6, 2904360)},
         8000000,
         FitVerdict::CodeAgain,
         {3398058},
         {1},
         {true}},
        // 88 % of its promise (a coder that raised its quantiser too far):
        // the rate rises in proportion, 4 066 000 / 2 266 000.
        {"under, the coder landed under its rate",
         {title(2e6, 2595360)},
         8000000,
         FitVerdict::CodeAgain,
         {3588703},
         {1},
         {true}},
        // 94.9 %: 2 885 000 / 2 575 000 = 1.120388 more, through finer
        // matrices, factor^-6.
        {"under, the coder does not follow its rate",
         {deaf(2e6, 2904360)},
         9490000,
         FitVerdict::CodeAgain,
         {2240777},
         {0.505578},
         {true}},
        {"under at the preset's rule",
         {title(0, 3000000)},
         5000000,
         FitVerdict::Fits,
         {0},
         {1},
         {false}},
        // 5 s at 9.8 Mbit/s: 6 308 750 promised, 164 680 beside.
        {"under at the ceiling",
         {title(9.8e6, 6473430, 1, 5)},
         7000000,
         FitVerdict::Fits,
         {9.8e6},
         {1},
         {false}},
        {"over with the coarsest matrices",
         {title(2e6, 9000000, 16)},
         10500000,
         FitVerdict::Overflows,
         {2e6},
         {16},
         {false}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.verdict, correctFit(tenMillionBytes(), c.titles, c.image)) << c.name;
        for (size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_NEAR(c.rates[i], c.titles[i].rate, 1) << c.name << " " << i;
            EXPECT_NEAR(c.scales[i], c.titles[i].matrixScale, 1e-5) << c.name << " " << i;
            EXPECT_EQ(c.again[i], c.titles[i].again) << c.name << " " << i;
        }
    }
}

TEST(DvdFit, WhatFitsIsNeverNegative) {
    DiscRequest tiny = tenMillionBytes();
    tiny.discBytes = 1;
    const DvdPlan refused = planDvd(tiny, {60});
    EXPECT_FALSE(refused.fits);
    EXPECT_EQ(0, refused.longestSeconds);
    // 20 s made 10 000 000 bytes beside 1 000 000 of structure: 9 000 000 fit 18 s.
    const std::vector<FitTitle> made = {title(2e6, 5000000), title(2e6, 5000000)};
    EXPECT_DOUBLE_EQ(18, secondsThatFit(tenMillionBytes(), made, 11000000));
    EXPECT_EQ(0, secondsThatFit(tiny, made, 11000000));
    // A short title on a DVD-5 keeps the preset's rule.
    const DvdPlan roomy = planDvd(DiscRequest{}, {60});
    EXPECT_TRUE(roomy.fits);
    EXPECT_EQ(0, roomy.videoBitRate);
}

std::string posted;
void keepMessage(const char* text) { posted += text; }

// The job is refused before any work when the output's file system clearly
// lacks the room, with the output's folder named; a disc that fits goes on.
TEST(DiscSpace, ARequestBeyondTheFreeSpaceIsRefused) {
    const kavelo::test::TempDir dir;
    DiscRequest request;
    request.output = dir.file("film.iso");
    setMessageSink(&keepMessage);
    EXPECT_TRUE(enoughFreeSpace(request, dir.path(), {1e6, 1e6}));
    EXPECT_EQ("", posted);
    for (DiscKind kind : {DiscKind::Dvd, DiscKind::VideoCd}) {
        request.kind = kind;
        posted.clear();
        EXPECT_FALSE(enoughFreeSpace(request, dir.path(), {1e18, 1e17}));
        EXPECT_NE(std::string::npos, posted.find("Not enough free space in " + dir.path()))
            << posted;
    }
    setMessageSink(nullptr);
}

}  // namespace
