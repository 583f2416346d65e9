// One vs two search threads on real pictures, and cancellation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "motion_fixture.h"
#include "run_command.h"
#include "temp_dir.h"
#include "video/motion_estimation.h"

namespace morvane {
namespace {

using test::Picture;

// Both sides are multiples of 16, so a picture is exactly 22 x 18 = 396 macroblocks and the
// truncating divisions by 16 below lose nothing.
constexpr int32_t kWidth = 352, kHeight = 288, kFrames = 4;

// Frames 0..3 of a panning, noisy test pattern, made by ffmpeg.
std::vector<Picture> clip() {
    kavelo::test::TempDir dir;
    const std::string raw = dir.file("clip.yuv");
    // The crop window moves 5 right and 3 down per frame. At n = 3 it asks for x = 35, y = 21, and
    // 35 + 352 = 387 and 21 + 288 = 309 still fit inside 512x384.
    const auto r = kavelo::test::runCommand(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=512x384:rate=25", "-vf",
         "crop=352:288:x='20+5*n':y='12+3*n',noise=alls=6:allf=t", "-frames:v",
         std::to_string(kFrames), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", raw});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string bytes = kavelo::test::readFile(raw);
    std::vector<Picture> frames(kFrames);
    // Planar 4:2:0: 101376 luma bytes, then two chroma planes of 25344 each, 152064 per frame. The
    // planes of frame n start at n * 152064 plus 0, 101376 and 126720.
    const size_t luma = size_t(kWidth) * kHeight, frame = luma * 3 / 2;
    // The EXPECT above only records a failure, so short output is caught here before the copies
    // read past its end; the empty result then fails the size check in SetUp.
    if (bytes.size() < frame * kFrames) return {};
    for (int n = 0; n < kFrames; ++n) {
        std::memcpy(frames[n].planes[0].data(), bytes.data() + n * frame, luma);
        std::memcpy(frames[n].planes[1].data(), bytes.data() + n * frame + luma, luma / 4);
        std::memcpy(frames[n].planes[2].data(), bytes.data() + n * frame + luma * 5 / 4, luma / 4);
    }
    return frames;
}

// What motion estimation wrote for every picture, plus the vector maxima.
struct Outcome {
    // Parallel to maxima: entry p of both belongs to the p-th estimateMotion call of run(), which
    // is coding order, not display order.
    std::vector<std::vector<MacroblockInfo>> pictures;
    std::vector<MotionMaxima> maxima;
};

// The arrays are compared whole, so vectors and selects that a macroblock's type does not use must
// match as well.
bool sameMotion(const MacroblockInfo& a, const MacroblockInfo& b) {
    return a.mbType == b.mbType && a.motionType == b.motionType && a.variance == b.variance &&
           std::memcmp(a.mv, b.mv, sizeof a.mv) == 0 &&
           std::memcmp(a.fieldSelect, b.fieldSelect, sizeof a.fieldSelect) == 0 &&
           std::memcmp(a.dualPrime, b.dualPrime, sizeof a.dualPrime) == 0;
}

class MotionThreads : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp and the test body is not run, but TearDown still is, so
        // releaseMotionData() gets called with nothing allocated. After run() it is likewise a
        // second release.
        if (!kavelo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        test::setGeometry(kWidth, kHeight);
        test::useKernels(3);
        frames_ = clip();
        ASSERT_EQ(frames_.size(), size_t(kFrames));
    }
    void TearDown() override {
        releaseMotionData();
        encodingRun().cancelRequested = false;
    }

    // I0, P3, B1, B2 (and with M = 1 the P pictures 1 and 2) on `threads` threads.
    Outcome run(int threads) {
        setMotionThreads(threads);
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns an Outcome.
        EXPECT_TRUE(allocateMotionData());
        Outcome out;
        std::vector<MacroblockInfo> mbs(size_t(kWidth / 16) * (kHeight / 16));
        const Picture &f0 = frames_[0], &f3 = frames_[3];
        // Every call writes into the same mbs buffer, so push_back stores a copy before the next
        // picture overwrites it. The maxima are zeroed first so that no earlier picture's values
        // are carried into an entry.
        auto picture = [&](const Picture& older, const Picture& newer, const Picture& current,
                           int32_t type) {
            motionMaxima() = {0, 0, 0, 0};
            EXPECT_TRUE(estimateMotion(older.frame, newer.frame, older.frame, newer.frame,
                                       current.frame, current.frame, 6, 6, 6, 6, mbs.data(), type,
                                       false, false));
            out.pictures.push_back(mbs);
            out.maxima.push_back(motionMaxima());
        };
        picture(f0, f0, f0, 1);
        picture(f0, f3, f3, 2);
        const bool bPictures = encodingRun().params.M > 1;
        for (int n = 1; n < 3; ++n) picture(f0, f3, frames_[n], bPictures ? 3 : 2);
        releaseMotionData();
        return out;
    }

    // The ASSERTs leave only this helper: the first differing macroblock ends the comparison of
    // this case, and the caller goes on to its next one. The inner loop may index b with a's size
    // because run() gives every picture the same macroblock count.
    void expectSame(const Outcome& a, const Outcome& b) {
        ASSERT_EQ(a.pictures.size(), b.pictures.size());
        for (size_t p = 0; p < a.pictures.size(); ++p) {
            for (size_t k = 0; k < a.pictures[p].size(); ++k)
                ASSERT_TRUE(sameMotion(a.pictures[p][k], b.pictures[p][k]))
                    << "picture " << p << " mb " << k;
            EXPECT_EQ(std::memcmp(&a.maxima[p], &b.maxima[p], sizeof(MotionMaxima)), 0);
        }
    }

    std::vector<Picture> frames_;
};

TEST_F(MotionThreads, TwoThreadsGiveTheSameDecisionsAsOne) {
    struct Case {
        const char* name;
        // The values follow this order: the dual prime row has videoType 2, progressive 0,
        // framePred 0, M = 1 and so only P pictures after the first. The last row differs from the
        // first only in autoRange, 0 instead of 58.
        int32_t videoType, progressive, framePred, m, autoRange;
    } cases[] = {{"MPEG-1 frames", 0, 1, 1, 3, 58},
                 {"MPEG-2 fields", 4, 0, 0, 3, 58},
                 {"MPEG-2 dual prime", 2, 0, 0, 1, 58},
                 {"fixed windows", 0, 1, 1, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference, so the settings are in place before run() reads M to choose between B and P
        // pictures.
        SettingsRecord& p = encodingRun().params;
        p.videoType = c.videoType, p.progressiveSequence = c.progressive, p.M = c.m;
        p.autoSearchRange = c.autoRange;
        for (int t = 0; t < 3; ++t) p.framePredFrameDct[t] = c.framePred;
        // The two are initialized from left to right, so the first run has released its motion
        // data before the second allocates its own.
        const Outcome one = run(1), two = run(2);
        expectSame(one, two);
        int inter = 0;
        // Index 1 is the P picture of frame 3 predicted from frame 0. The test is for equality, so
        // only macroblocks with exactly this type value count.
        for (const MacroblockInfo& mb : one.pictures[1]) inter += mb.mbType == kMbForward;
        EXPECT_GT(inter, 0);  // the pictures really exercise the search
    }
}

// A cancelled picture returns false on either thread count and leaves the
// vector maxima alone; the worker then serves the next picture.
TEST_F(MotionThreads, CancellationReturnsFalse) {
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        setMotionThreads(threads);
        ASSERT_TRUE(allocateMotionData());
        std::vector<MacroblockInfo> mbs(size_t(kWidth / 16) * (kHeight / 16));
        const Picture &f0 = frames_[0], &f3 = frames_[3];
        for (int32_t type : {1, 2}) {
            // Four different non-zero values, so that a reset or an overwrite by the cancelled
            // call would show in the fields checked below.
            motionMaxima() = {1, 2, 3, 4};
            // Set before the call, so the request is already pending when the estimation starts;
            // this does not cover one that arrives halfway through a picture.
            encodingRun().cancelRequested = true;
            EXPECT_FALSE(estimateMotion(f0.frame, f3.frame, f0.frame, f3.frame, f3.frame, f3.frame,
                                        6, 6, 6, 6, mbs.data(), type, false, false));
            // Copied before the repeated call below, which is free to change the maxima.
            const MotionMaxima m = motionMaxima();
            EXPECT_EQ(m.forwardX, 1);
            EXPECT_EQ(m.backwardY, 4);
            encodingRun().cancelRequested = false;
            // The same arguments again without a new allocation: a cancelled picture must leave
            // the motion data usable.
            EXPECT_TRUE(estimateMotion(f0.frame, f3.frame, f0.frame, f3.frame, f3.frame, f3.frame,
                                       6, 6, 6, 6, mbs.data(), type, false, false));
        }
        releaseMotionData();
    }
}

}  // namespace
}  // namespace morvane
