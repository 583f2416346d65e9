// The pieces of the transcoding pipeline that need no media: the compressor
// table, the frame-rate choice, the JPEG range expansion, the temporary output,
// the worker's stop guarantee and the rule that tells a cut-off source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pipeline/compressor_table.h"
#include "pipeline/conversion_thread.h"
#include "pipeline/file_checks.h"
#include "pipeline/frame_rate.h"
#include "pipeline/jpeg_range.h"
#include "pipeline/position_tap.h"
#include "pipeline/temp_output.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::pipeline;
using kavelo::test::fileExists;
using kavelo::test::readFile;
using kavelo::test::TempDir;
using kavelo::test::writeFile;

// The rows cover three spellings of one code, several codes for one codec, and names the table
// must reject: unknown, too short, too long, empty and null. A near miss such as DIV or DIVXX must
// not match by prefix.
TEST(CompressorTable, FindsVideoCompressorsByFourCcIgnoringCase) {
    struct Case {
        const char* fourCC;
        std::optional<VideoCodec> codec;
    };
    const Case cases[] = {
        {"Divx", VideoCodec::Mpeg4}, {"divx", VideoCodec::Mpeg4}, {"DIVX", VideoCodec::Mpeg4},
        {"dx50", VideoCodec::Mpeg4}, {"XviD", VideoCodec::Mpeg4}, {"IV50", VideoCodec::Mjpeg},
        {"iv50", VideoCodec::Mjpeg}, {"MJPG", VideoCodec::Mjpeg}, {"H264", std::nullopt},
        {"DIV", std::nullopt},       {"DIVXX", std::nullopt},     {"", std::nullopt},
        {nullptr, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(FindVideoCompressor(c.fourCC), c.codec) << (c.fourCC ? c.fourCC : "(null)");
}

TEST(CompressorTable, FindsAudioCompressorsByFormatTag) {
    EXPECT_EQ(FindAudioCompressor(85), AudioCodec::Mp3);
    EXPECT_EQ(FindAudioCompressor(1), AudioCodec::Pcm);
    // The lookup returns an optional, and an empty one reads as false, so unknown tags including
    // zero and negative ones are rejected without a special value.
    for (int32_t tag : {0, 2, 80, 0x2000, -1}) EXPECT_FALSE(FindAudioCompressor(tag)) << tag;
    // jpegenc and lamemp3enc are names of GStreamer elements, so the spelling has to match
    // exactly.
    EXPECT_STREQ(compressorElement(VideoCodec::Mpeg4), "kavelompeg4enc");
    EXPECT_STREQ(compressorElement(VideoCodec::Mjpeg), "jpegenc");
    EXPECT_STREQ(compressorElement(AudioCodec::Mp3), "lamemp3enc");
}

// A constant rate is kept even when it is no usual one, as 12.5 is. Rates of 0, 1000 or 93/4 and a
// zero denominator are not taken as constant, and such sources need a rate from the standard list.
TEST(FrameRate, KeepsConstantRatesAndSnapsOthersToTheNearestStandardRate) {
    EXPECT_TRUE(isConstantRate({25, 1}));
    EXPECT_TRUE(isConstantRate({30000, 1001}));
    EXPECT_TRUE(isConstantRate({25, 2}));  // 12.5 fps is kept as it is
    EXPECT_FALSE(isConstantRate({0, 1}));  // a variable rate
    EXPECT_FALSE(isConstantRate({1000, 1}));
    EXPECT_FALSE(isConstantRate({25, 0}));
    EXPECT_FALSE(isConstantRate({93, 4}));  // the average of a variable-rate MP4
    struct Case {
        double fps;
        int32_t num, den;
    };
    // Close neighbours are the hard part: 23.9 lies 0.076 from 24000/1001 but 0.1 from 24, and
    // 29.96 is nearer to 30000/1001 than to 30. An unknown rate of 0 falls back to 25 instead of
    // the lowest entry, and 500 comes down to 60.
    const Case cases[] = {{23.9, 24000, 1001},  {24.2, 24, 1}, {25.4, 25, 1},
                          {29.96, 30000, 1001}, {30.2, 30, 1}, {49.0, 50, 1},
                          {59.9, 60000, 1001},  {14.0, 15, 1}, {0.0, 25, 1},
                          {23.25, 24000, 1001}, {500.0, 60, 1}};
    for (const Case& c : cases) {
        const FrameRate rate = nearestStandardRate(c.fps);
        EXPECT_EQ(rate.num, c.num) << c.fps;
        EXPECT_EQ(rate.den, c.den) << c.fps;
    }
}

TEST(JpegRange, ExpandsStudioRangeToFullRange) {
    // Luma is stretched from 16..235 to 0..255: 126 becomes (126 - 16) * 255 / 219 = 128. Values
    // outside the studio range are clamped, for 255 would otherwise become 278 and wrap round in a
    // byte.
    uint8_t luma[] = {0, 16, 126, 235, 255};
    expandToFullRange(luma, 5, 1, 5, false);
    EXPECT_EQ(std::vector<int>(luma, luma + 5), (std::vector<int>{0, 0, 128, 255, 255}));
    // Chroma is stretched around its neutral 128, which must not move or greys would take on a
    // tint. 16 becomes 128 - 112 * 255 / 224 = 0.5, rounded to 1, and 240 reaches 255.5 and is
    // clamped to 255.
    uint8_t chroma[] = {0, 16, 128, 240, 255};
    expandToFullRange(chroma, 5, 1, 5, true);
    EXPECT_EQ(std::vector<int>(chroma, chroma + 5), (std::vector<int>{0, 1, 128, 255, 255}));
    // Only the picture's width of each row is touched, not the row padding.
    uint8_t padded[] = {16, 99, 235, 99};
    // The picture is 1 pixel wide with 2 rows that start 2 bytes apart, so each 99 is padding and
    // must come through unchanged.
    expandToFullRange(padded, 1, 2, 2, false);
    EXPECT_EQ(std::vector<int>(padded, padded + 4), (std::vector<int>{0, 99, 255, 99}));
}

TEST(EndedEarly, ASourceIsCutOffWhenItsDataStopsShortByMoreThanTwoPercentAndHalfASecond) {
    // endedEarly is called with nanoseconds; this factor lets the table be written in
    // milliseconds.
    constexpr int64_t kMs = 1000000;
    struct Case {
        int64_t reachedMs, durationMs;
        bool cutOff;
    };
    // The larger of the two limits decides. For 4 s that is half a second, so a shortfall of 520
    // ms is a cut and 480 ms is not. For 100 s it is 2 percent, so 2100 ms is a cut and 1900 ms is
    // not. An unknown duration (0 or -1) and a source that runs past its duration do not count as
    // cut off.
    const Case cases[] = {
        {2000, 4000, true},  {3480, 4000, true},    {3520, 4000, false},
        {4000, 4000, false}, {97900, 100000, true}, {98100, 100000, false},
        {0, 0, false},       {0, -1, false},        {5000, 4000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(endedEarly(c.reachedMs * kMs, c.durationMs * kMs), c.cutOff)
            << c.reachedMs << " of " << c.durationMs << " ms";
}

TEST(TempOutput, RenamesOntoTheTargetOnlyOnCommit) {
    TempDir dir;
    const std::string target = dir.file("out.avi");
    writeFile(target, "old");
    {
        TempOutput output;
        ASSERT_TRUE(output.create(target));
        // The temporary has to be in the target's own folder because rename() works only within
        // one file system.
        EXPECT_EQ(output.path().rfind(dir.path() + "/", 0), 0u);  // beside the target
        EXPECT_NE(output.path(), target);
        writeFile(output.path(), "new");
        output.discard();
        // The path can still be asked for after discard; just the file is gone.
        EXPECT_FALSE(fileExists(output.path()));
    }
    EXPECT_EQ(readFile(target), "old");
    std::string temporary;
    {
        TempOutput output;
        ASSERT_TRUE(output.create(target));
        // The name is copied because the object no longer exists when the check is made.
        temporary = output.path();
    }  // dropped without commit: removed
    EXPECT_FALSE(fileExists(temporary));
    TempOutput output;
    ASSERT_TRUE(output.create(target));
    writeFile(output.path(), "new");
    temporary = output.path();
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(readFile(target), "new");
    // The commit moves the file and does not copy it, so the temporary name must have vanished
    // while the object is still alive.
    EXPECT_FALSE(fileExists(temporary));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0044, 0u);  // an ordinary file's permissions, not mkstemp's 0600
}

// The three targets fail for different reasons: no name at all, a folder that does not exist, and
// a path ending in a slash that names a folder but no file.
TEST(TempOutput, RefusesATargetItCannotWriteBeside) {
    TempOutput output;
    EXPECT_FALSE(output.create(""));
    EXPECT_FALSE(output.create("/nonexistent-folder/out.avi"));
    EXPECT_FALSE(output.create("/tmp/"));
    TempDir dir;
    writeFile(dir.file("a"), "x");
    // The two paths differ as text yet lead to one file, so comparing strings would not do. A path
    // where no file exists is not the same as one that does.
    EXPECT_TRUE(sameFile(dir.file("a"), dir.path() + "/./a"));
    EXPECT_FALSE(sameFile(dir.file("a"), dir.file("b")));
}

// The worker reports as fast as it can until report returns false, which ends its loop once a stop
// is requested. The stop comes after 0, 50 and so on up to 2450 microseconds, so it meets the
// worker before, during and between reports.
TEST(ConversionThread, NothingIsReportedOnceStopHasReturned) {
    for (int run = 0; run < 50; ++run) {
        ConversionThread thread;
        std::atomic<int> reports{0};
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0};
        thread.start([&] {
            while (thread.report([&] {
                ++reports;
                if (stopped) ++late;
            }))
                std::this_thread::yield();
        });
        std::this_thread::sleep_for(std::chrono::microseconds(50 * run));
        thread.stop();
        // The flag is set after stop has returned, so a report that sees it was made too late and
        // is counted. The lambda uses these locals by reference, which is why the worker must have
        // ended before the loop body does.
        stopped = true;
        EXPECT_FALSE(thread.running());
        thread.stop();  // a second stop does nothing
        EXPECT_EQ(late.load(), 0);
    }
}

// A thread that waited for its own end would hang for good, so a stop called on the worker may
// only leave the request.
TEST(ConversionThread, StopFromTheWorkerOnlyAsks) {
    ConversionThread thread;
    std::atomic<bool> asked{false};
    thread.start([&] {
        thread.stop();
        asked = thread.stopRequested();
    });
    // This stop comes from outside and waits for the worker, so asked has its final value when it
    // is read below.
    thread.stop();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(thread.running());
}

}  // namespace
