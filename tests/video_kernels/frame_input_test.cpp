// Frame input with a fake source: sizes and padding, chroma of a grey picture
// per family and chroma format, monochrome, the picture cache, the repeat
// buffer, and the end-of-stream and error reports.
#include "video/frame_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/progress.h"
#include "job/encoding_run.h"
#include "run_command.h"
#include "temp_dir.h"
#include "video/colour_convert.h"
#include "video/encoder_state.h"
#include "video/kernels.h"

namespace morvane {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Paints picture n of a width x height source; image rows counted from the top.
using Painter = Rgb (*)(int32_t n, int32_t x, int32_t top);

// Settings and call counts of the fake. The one buffer is rewritten by each successful fetch, so
// pixels handed out earlier do not outlive the next one.
struct FakeSource {
    int32_t width = 0, height = 0;
    int32_t extraStride = 0;   // bytes beyond width * 4 in each row
    int32_t failAt = INT_MAX;  // this frame returns failCode
    int32_t failCode = 4;
    // -1 matches no frame number, so by default no picture asks to be repeated.
    int32_t repeatAt = -1, repeatCount = 0;
    // Makes a fetch report success but hand out no pixels.
    bool nullBuffer = false;
    Painter paint = nullptr;
    // Calls per frame number, failed ones included. This is a plain map that the prefetch thread
    // also writes, so with prefetch on it may be read only after releaseFrameInput() has joined
    // the thread.
    std::map<int32_t, int> fetches;
    std::vector<uint8_t> buffer;
};

// The callback is a bare function pointer without a context argument, so it finds the current fake
// through this global. configure() sets it and TearDown() clears it.
FakeSource* source = nullptr;
// Atomic because tests poll it while the thread is still fetching, which the fetches map would not
// allow.
std::atomic<int32_t> newestFetched{-1};  // by the prefetch thread too
std::vector<std::string> messages;
std::vector<int32_t> progress;

int32_t fakeGetVideoFrame(int32_t, int32_t n, uint8_t** pixels, int32_t* stride,
                          VideoFrameStatus* status) {
    FakeSource& s = *source;
    ++s.fetches[n];
    // Keeps the highest number seen, not the latest.
    newestFetched = std::max(newestFetched.load(), n);
    // A failing call leaves pixels, stride and status unwritten, but it has already been counted
    // above.
    if (n == s.failAt) return s.failCode;
    *stride = s.width * 4 + s.extraStride;
    // The fill stays visible in the stride padding and in the fourth byte of each pixel, so code
    // that took either for picture data would give wrong samples. Width 70 with 20 extra bytes
    // makes 300 bytes a row, of which 280 hold pixels.
    s.buffer.assign(static_cast<size_t>(*stride) * s.height, 0xA5);
    for (int32_t row = 0; row < s.height; ++row)  // bottom-up
        for (int32_t x = 0; x < s.width; ++x) {
            // Buffer row 0 is the bottom of the image: with height 21 it is painted as row 20, and
            // buffer row 20 as row 0.
            const Rgb c = s.paint(n, x, s.height - 1 - row);
            uint8_t* p = &s.buffer[static_cast<size_t>(row) * *stride + 4 * x];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    *pixels = s.nullBuffer ? nullptr : s.buffer.data();
    status->resultCode = 0;
    status->repeatCount = n == s.repeatAt ? s.repeatCount : 0;
    return 0;
}

// Only the frame call is supplied; the other two entries stay null.
const SourceCallTable kTable = {fakeGetVideoFrame, nullptr, nullptr};

// Tests fill this by position, so the order of the fields matters: {48, 32, 1, 2, true, 6} sets N
// to 6. chromaFormat 1 halves chroma in both directions, 2 only in width, and 3 keeps it full
// size.
struct Geometry {
    int32_t sourceWidth, sourceHeight;
    int32_t chromaFormat = 1;
    int32_t videoType = 2;
    bool progressive = true;
    int32_t N = 12;
};

// A test calls configure(), adjusts settings if needed, then allocateFrameInput(), perhaps
// startFramePrefetch(), and then reads. The run, encoder and kernel records are global, so each
// test has to set up what it relies on.
class FrameInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        progress.clear();
        setMessageSink([](const char* text) { messages.emplace_back(text); });
        setProgressTarget(
            [](int32_t percent, int32_t) {
                progress.push_back(percent);
                return true;
            },
            0);
        // Chosen afresh for each test because one test overwrites the variant.
        kernelState().variant = chooseKernelVariant(detectProcessor());
        kernelState().instructionSet = detectInstructionSet();
    }
    void TearDown() override {
        // Has to come first: it joins the prefetch thread, which could otherwise call the fake
        // after source is cleared, or write to the fixture while it is destroyed.
        releaseFrameInput();
        setMessageSink(nullptr);
        setProgressTarget(nullptr, 0);
        source = nullptr;
    }

    // Fills what the encoder set-up fills, then allocates the frame input.
    void configure(const Geometry& g, Painter paint, int32_t startFrame = 0) {
        // Clears the settings and fetch counts of the previous case; tests therefore change fake_
        // only after this call.
        fake_ = FakeSource{};
        newestFetched = -1;
        fake_.width = g.sourceWidth;
        fake_.height = g.sourceHeight;
        fake_.paint = paint;
        source = &fake_;
        record_ = RunRecord{};
        record_.jobInfo.frameWidth = g.sourceWidth;
        record_.jobInfo.frameHeight = g.sourceHeight;
        // A marker value: an end of stream changes it and a source error must not, which lets
        // tests tell the two apart.
        record_.lastFrame = 999;
        EncodingRun& run = encodingRun();
        // Resets the settings, so M and monochrome have to be set after configure(), not before.
        run.params = SettingsRecord{};
        run.params.N = g.N;
        run.params.chromaFormat = g.chromaFormat;
        run.params.videoType = g.videoType;
        run.params.progressiveSequence = g.progressive;
        run.params.progressiveFrame = g.progressive;
        // lumaOfGrey() uses the same matrix number; the expected values depend on the two staying
        // equal.
        run.params.matrixCoefficients = 5;
        selectTransformKernels();  // as each sequence starts
        run.callbacks = &kTable;
        run.record = &record_;
        run.startFrame = startFrame;
        run.frameCount = 1000;
        VideoEncoder& e = videoEncoder();
        // Clearing the lowest bit drops an odd last column or row: 35 x 21 becomes 34 x 20.
        e.horizontal_size = g.sourceWidth & ~1;
        e.vertical_size = g.sourceHeight & ~1;
        e.width = 16 * ((e.horizontal_size + 15) / 16);
        // Progressive heights round up to 16 and others to 32, so 240 stays 240 or becomes 256.
        // Width always rounds to 16, so 34 becomes 48.
        e.height =
            g.progressive ? 16 * ((e.vertical_size + 15) / 16) : 32 * ((e.vertical_size + 31) / 32);
        e.chrom_width = g.chromaFormat == 3 ? e.width : e.width / 2;
        e.chrom_height = g.chromaFormat == 1 ? e.height / 2 : e.height;
        for (auto& plane : planes_) plane.clear();
        planes_[0].resize(static_cast<size_t>(e.width) * e.height);
        planes_[1].resize(static_cast<size_t>(e.chrom_width) * e.chrom_height);
        planes_[2].resize(planes_[1].size());
        // Taken after the resizes, which may move the storage and leave older pointers dangling.
        for (int p = 0; p < 3; ++p) frame_.plane[p] = planes_[p].data();
    }

    bool read(int32_t n) {
        // Samples that readFrame() does not write keep 0x5A, or 90, instead of a correct value
        // from the previous read.
        for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0x5A);
        return readFrame(frame_, n);
    }

    static bool all(const std::vector<uint8_t>& plane, int value) {
        // Covers the padding too. An empty plane would pass, so this relies on configure() having
        // sized the planes.
        return std::all_of(plane.begin(), plane.end(), [&](uint8_t v) { return v == value; });
    }

    FakeSource fake_;
    RunRecord record_;
    std::vector<uint8_t> planes_[3];
    YuvFrame frame_{};
};

Rgb grey(int32_t, int32_t, int32_t) { return {128, 128, 128}; }
// A grey level per image position, so rows and columns can be told apart.
Rgb positionGrey(int32_t, int32_t x, int32_t top) {
    // One step right adds 7 and one step down adds 11: (0,0) is 20, (1,0) is 27 and (0,1) is 31. A
    // picture shifted by one row or column thus differs, and the values stay within 20..219.
    const auto v = static_cast<uint8_t>(20 + (x * 7 + top * 11) % 200);
    return {v, v, v};
}
// A grey level per picture number.
Rgb frameGrey(int32_t n, int32_t, int32_t) {
    // Neighbouring pictures differ by 9, from 10 up to 226. Numbers 25 apart share a level, so
    // tests compare pictures closer together than that.
    const auto v = static_cast<uint8_t>(10 + 9 * (n % 25));
    return {v, v, v};
}
Rgb colourful(int32_t n, int32_t x, int32_t top) {
    // The casts keep the low byte, so x = 20 gives 260 + n, stored as 4 + n. The channels differ,
    // which gives chroma that monochrome has to replace.
    return {static_cast<uint8_t>(x * 13 + n), static_cast<uint8_t>(top * 29),
            static_cast<uint8_t>(x * top)};
}

// Converts one pixel with the project's own converter, so tests using it check which pixel lands
// where, not the colour formula. That is covered by the fixed 126 and the ffmpeg comparison.
int lumaOfGrey(uint8_t v) {
    uint8_t y, cb, cr;
    const uint8_t px[4] = {v, v, v, 0};
    convertRowInteger(px, 1, colourMatrix(5), &y, &cb, &cr);
    return y;
}

TEST_F(FrameInputTest, GreyPictureChromaPerFamilyAndFormat) {
    struct Case {
        int32_t videoType, chromaFormat;
        bool progressive;
        int expectedChroma;
    };
    // Type and format both count: type 2 gives 129 at format 1 but 128 at format 3, and type 0
    // gives 128 at both formats listed for it.
    const Case cases[] = {
        {0, 1, true, 128},  {1, 1, true, 128},  {2, 1, true, 129},
        {2, 1, false, 129}, {4, 1, false, 129}, {0, 2, true, 128},
        {3, 2, true, 129},  {2, 3, true, 128},  {0, 1, false, 128},
    };
    for (const Case& c : cases) {
        configure({50, 38, c.chromaFormat, c.videoType, c.progressive}, grey);
        ASSERT_TRUE(allocateFrameInput());
        ASSERT_TRUE(read(0));
        // Grey 128 in studio range is 16 + 128 * 219 / 255 = 125.9, rounded to 126. The 50 x 38
        // source is padded to 64 columns, and the padding must match as well.
        EXPECT_TRUE(all(planes_[0], 126)) << "type " << c.videoType;
        EXPECT_TRUE(all(planes_[1], c.expectedChroma))
            << "type " << c.videoType << " format " << c.chromaFormat;
        EXPECT_TRUE(all(planes_[2], c.expectedChroma))
            << "type " << c.videoType << " format " << c.chromaFormat;
        // The next case changes sizes and settings, so the input is released and allocated again
        // for each.
        releaseFrameInput();
    }
}

TEST_F(FrameInputTest, OddSourceDropsLastColumnAndTopRowAndPadsByReplication) {
    struct Case {
        int32_t width, height;
        bool progressive;
        int32_t encodedHeight;
    };
    const Case cases[] = {
        {35, 21, true, 32}, {35, 21, false, 32}, {352, 240, true, 240}, {352, 240, false, 256}};
    for (const Case& c : cases) {
        configure({c.width, c.height, 1, 2, c.progressive}, positionGrey);
        // Guards the test's own set-up: the loops below index the planes with this height.
        ASSERT_EQ(c.encodedHeight, videoEncoder().height);
        ASSERT_TRUE(allocateFrameInput());
        ASSERT_TRUE(read(0));
        const int32_t w = videoEncoder().width, usedW = c.width & ~1, usedH = c.height & ~1;
        const int32_t dropped = c.height - usedH;  // top image rows not used
        for (int32_t y = 0; y < c.encodedHeight; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Positions past the used area repeat its last column or row. For the 35 x 21
                // source, x = 40 maps to column 33, and y = 25 maps to used row 19, which is image
                // row 20 once the dropped top row is added.
                const int32_t sx = std::min(x, usedW - 1), sy = std::min(y, usedH - 1);
                const int expected = lumaOfGrey(positionGrey(0, sx, sy + dropped).r);
                ASSERT_EQ(expected, planes_[0][static_cast<size_t>(y) * w + x])
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
        releaseFrameInput();
    }
}

// A picture made and converted by ffmpeg (BT.601, studio range) as the independent
// reference: our 4:4:4 planes must agree within 1 on nearly every sample.
const std::string* ffmpegPicture = nullptr;
constexpr int32_t kFixtureWidth = 64, kFixtureHeight = 48;
Rgb fixturePixel(int32_t, int32_t x, int32_t top) {
    // Four bytes a pixel, with rows from the top as ffmpeg writes them; the fake source turns them
    // bottom-up.
    const char* p = ffmpegPicture->data() + 4 * (top * kFixtureWidth + x);
    // Stored as blue, green, red. char may be signed, so the casts bring values above 127 back
    // into 0..255.
    return {static_cast<uint8_t>(p[2]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[0])};
}

TEST_F(FrameInputTest, AgreesWithFfmpegsConversionOfARealPicture) {
    if (!kavelo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    kavelo::test::TempDir dir;
    const std::string size = std::to_string(kFixtureWidth) + "x" + std::to_string(kFixtureHeight);
    // Writes one test picture as raw pixels. The second command and our code both start from these
    // same bytes, so only the conversion can differ.
    ASSERT_EQ(0, kavelo::test::runCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f",
                                           "lavfi", "-i", "testsrc2=size=" + size + ":rate=1",
                                           "-frames:v", "1", "-pix_fmt", "bgr0", "-f", "rawvideo",
                                           "-y", dir.file("in.bgr0")})
                     .exitCode);
    ASSERT_EQ(0, kavelo::test::runCommand(
                     {"ffmpeg",
                      "-hide_banner",
                      "-loglevel",
                      "error",
                      "-f",
                      "rawvideo",
                      "-pix_fmt",
                      "bgr0",
                      "-s",
                      size,
                      "-i",
                      dir.file("in.bgr0"),
                      "-vf",
                      "scale=in_color_matrix=bt601:out_color_matrix=bt601:out_range=tv:"
                      "flags=accurate_rnd+full_chroma_int",
                      "-pix_fmt",
                      "yuv444p",
                      "-f",
                      "rawvideo",
                      "-y",
                      dir.file("ref.yuv")})
                     .exitCode);
    const std::string picture = kavelo::test::readFile(dir.file("in.bgr0"));
    const std::string reference = kavelo::test::readFile(dir.file("ref.yuv"));
    // Exact sizes, 12288 and 9216 bytes, are checked first because the code below indexes both
    // strings without bounds checks.
    ASSERT_EQ(size_t{4 * kFixtureWidth * kFixtureHeight}, picture.size());
    ASSERT_EQ(size_t{3 * kFixtureWidth * kFixtureHeight}, reference.size());
    // fixturePixel() reads through this pointer, so it has to be set before the first frame is
    // read.
    ffmpegPicture = &picture;
    // Format 3 matches yuv444p sample for sample, and 64 x 48 is already a multiple of 16, so
    // there is no padding to leave out.
    configure({kFixtureWidth, kFixtureHeight, 3, 2, true}, fixturePixel);
    ASSERT_TRUE(allocateFrameInput());
    ASSERT_TRUE(read(0));
    const size_t samples = size_t{kFixtureWidth} * kFixtureHeight;
    for (int p = 0; p < 3; ++p) {
        size_t close = 0;
        // The reference holds its three planes one after another, so plane p starts at p * 3072.
        for (size_t i = 0; i < samples; ++i)
            close +=
                std::abs(planes_[p][i] - static_cast<uint8_t>(reference[p * samples + i])) <= 1;
        // 3072 * 99 / 100 is 3041, so at most 31 samples in a plane may be off by more than 1.
        EXPECT_GE(close, samples * 99 / 100) << "plane " << p;
    }
    ffmpegPicture = nullptr;
}

TEST_F(FrameInputTest, MonochromeKeepsLumaAndWritesNeutralChroma) {
    configure({64, 48, 1, 2, true}, colourful);
    ASSERT_TRUE(allocateFrameInput());
    ASSERT_TRUE(read(0));
    // A copy, because the second read overwrites planes_.
    const std::vector<uint8_t> colourLuma = planes_[0];
    releaseFrameInput();
    // Set directly rather than through configure(), which would reset it, and before the new
    // allocation so that this takes place with the setting on.
    encodingRun().params.monochrome = 1;
    ASSERT_TRUE(allocateFrameInput());
    ASSERT_TRUE(read(0));
    EXPECT_EQ(colourLuma, planes_[0]);
    EXPECT_TRUE(all(planes_[1], 128));
    EXPECT_TRUE(all(planes_[2], 128));
}

// The coder reads its source pictures in place: a view must show what a copy
// gives, and stay so while later frames up to n + N are read, also when the
// fetch thread has gone as far ahead as it may.
TEST_F(FrameInputTest, ViewsShowTheCopyAndStayWhileTheCacheHoldsThem) {
    for (const bool prefetch : {false, true}) {
        for (const int monochrome : {0, 1}) {
            configure({48, 32, 1, 2, true, 6}, colourful, 5);
            // M is part of how far the thread may run ahead, and configure() has just reset it, so
            // it is set here before allocation.
            encodingRun().params.M = 3;
            encodingRun().frameCount = 40;
            encodingRun().params.monochrome = monochrome;
            ASSERT_TRUE(allocateFrameInput());
            ASSERT_TRUE(!prefetch || startFramePrefetch());
            YuvFrame view{}, later{};
            ASSERT_TRUE(viewFrame(view, 5));
            // Frames 6 to 11 are the N = 6 frames during which the view of frame 5 must hold.
            for (int32_t n = 6; n <= 5 + 6; ++n) ASSERT_TRUE(viewFrame(later, n));
            // Waits up to 500 x 10 ms for frame 20, the newest request 11 plus N and M. It only
            // gives the thread time to disturb the view; the comparison follows either way.
            for (int wait = 0; prefetch && wait < 500 && newestFetched < 11 + 6 + 3; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(read(5));  // the copy, from the same cache
            for (int p = 0; p < 3; ++p) {
                // Compares whole planes, padding included, so the view needs the same row length
                // as the copy.
                EXPECT_TRUE(std::equal(planes_[p].begin(), planes_[p].end(), view.plane[p]))
                    << "plane " << p << (prefetch ? ", prefetch" : ", serial") << ", monochrome "
                    << monochrome;
            }
            releaseFrameInput();  // joins the thread before its fetches are counted
            // Frame 5 was viewed and then copied, yet the source may be asked for it only once.
            EXPECT_EQ(1, fake_.fetches[5]);
        }
    }
}

TEST_F(FrameInputTest, EveryVariantAndAWideSourceStrideGiveTheSamePicture) {
    std::vector<uint8_t> first[3];
    for (KernelVariant variant : {0, 1, 3}) {
        for (int32_t extra : {0, 20}) {
            // 70 x 34 interlaced becomes 80 x 64, so each variant also handles a row that ends
            // partway through a 16-pixel group.
            configure({70, 34, 1, 0, false}, colourful);
            fake_.extraStride = extra;
            kernelState().variant = variant;
            // configure() has already selected kernels for the previous variant, so the choice is
            // repeated after the change.
            selectTransformKernels();
            ASSERT_TRUE(allocateFrameInput());
            ASSERT_TRUE(read(0));
            // The first pass, variant 0 with no extra stride, becomes the reference for the other
            // five.
            if (first[0].empty()) {
                for (int p = 0; p < 3; ++p) first[p] = planes_[p];
            }
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(first[p], planes_[p]) << "variant " << variant << " plane " << p;
            releaseFrameInput();
        }
    }
}

TEST_F(FrameInputTest, CodingOrderFetchesEachPictureOnceAndRepeatsComeFromTheCache) {
    configure({32, 32, 1, 2, true, 6}, frameGrey, 5);
    ASSERT_TRUE(allocateFrameInput());
    // I P B B P B B ... with M = 3, display numbers from the first frame 5.
    const int32_t order[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 12, 10, 11};
    for (int32_t k : order) {
        // Asking for 3 straight after 0 makes the input pass 1 and 2 on the way; they must then
        // come from the cache.
        ASSERT_TRUE(read(5 + k));
        EXPECT_TRUE(all(planes_[0], lumaOfGrey(frameGrey(5 + k, 0, 0).r))) << "frame " << 5 + k;
    }
    // The last N + 1 pictures again (a GOP coded a second time), and one twice.
    for (int32_t k = 6; k <= 12; ++k) ASSERT_TRUE(read(5 + k));
    ASSERT_TRUE(read(5 + 9));
    EXPECT_TRUE(all(planes_[0], lumaOfGrey(frameGrey(14, 0, 0).r)));
    // Thirteen display numbers, 5 to 17, were asked for 21 times, so the repeats must not reach
    // the source.
    EXPECT_EQ(13u, fake_.fetches.size());
    for (const auto& [n, count] : fake_.fetches) EXPECT_EQ(1, count) << "frame " << n;
    EXPECT_TRUE(messages.empty());
}

TEST_F(FrameInputTest, JumpsLongerThanTheCacheStillGiveTheRightPicture) {
    configure({32, 32, 1, 2, true, 2}, frameGrey);
    ASSERT_TRUE(allocateFrameInput());
    ASSERT_TRUE(read(0));
    // The jump from 0 to 10 is longer than N = 2. Afterwards 9, one step back, is still available,
    // while 7, three steps back, is refused.
    ASSERT_TRUE(read(10));
    EXPECT_TRUE(all(planes_[0], lumaOfGrey(frameGrey(10, 0, 0).r)));
    ASSERT_TRUE(read(9));
    EXPECT_TRUE(all(planes_[0], lumaOfGrey(frameGrey(9, 0, 0).r)));
    EXPECT_FALSE(read(7));  // older than the cache
}

TEST_F(FrameInputTest, RepeatCountServesFollowingFramesFromTheRepeatBuffer) {
    configure({40, 20, 1, 2, true, 6}, frameGrey);
    fake_.repeatAt = 1;
    // The count includes the picture itself: frames 1, 2 and 3 show picture 1, and frame 4 is
    // fetched again.
    fake_.repeatCount = 3;
    fake_.extraStride = 12;
    ASSERT_TRUE(allocateFrameInput());
    for (int32_t n : {0, 1, 2, 3, 4}) ASSERT_TRUE(read(n));
    for (int32_t n : {0, 1, 4}) EXPECT_EQ(1, fake_.fetches[n]) << n;
    // count() rather than [], which would insert an entry for the missing frame.
    EXPECT_EQ(0u, fake_.fetches.count(2));
    EXPECT_EQ(0u, fake_.fetches.count(3));
    ASSERT_TRUE(read(3));
    // The level of frame 1 is expected for frame 3, whose own level would be 18 higher.
    EXPECT_TRUE(all(planes_[0], lumaOfGrey(frameGrey(1, 0, 0).r)));
}

TEST_F(FrameInputTest, EndOfStreamCutsTheFrameCountAndNamesTheLastFrame) {
    for (int32_t code : {2, 3}) {
        configure({32, 32, 1, 2, true, 3}, frameGrey, 2);
        fake_.failAt = 6;
        fake_.failCode = code;
        ASSERT_TRUE(allocateFrameInput());
        // Drops anything said during allocation, so the comparison below sees only messages from
        // reading.
        messages.clear();
        for (int32_t n = 2; n < 6; ++n) ASSERT_TRUE(read(n));
        EXPECT_FALSE(read(6));
        EXPECT_EQ(5, record_.lastFrame);
        // Frames 2 to 5 were delivered, so the count falls from 1000 to 6 - 2 = 4 and the last
        // frame is 5.
        EXPECT_EQ(4, encodingRun().frameCount);
        EXPECT_EQ(std::vector<std::string>{"   Video Encoding finished at frame # 5."}, messages);
        EXPECT_TRUE(progress.empty());
        releaseFrameInput();
    }
}

TEST_F(FrameInputTest, SourceErrorsAreReportedWithFailure) {
    struct Case {
        int32_t failCode;
        bool nullBuffer;
        const char* message;
    };
    // In the last case the call succeeds without giving pixels, and the input reports that as
    // error code 4.
    const Case cases[] = {{4, false, "  Could not get frame # 1, error code 4."},
                          {7, false, "  Could not get frame # 1, error code 7."},
                          {0, true, "  Could not get frame # 0, error code 4."}};
    for (const Case& c : cases) {
        configure({32, 32, 1, 2, true, 3}, frameGrey);
        fake_.nullBuffer = c.nullBuffer;
        // With a null buffer failAt keeps its large default, so frame 0 takes the success path and
        // the failCode of 0 is never returned.
        if (!c.nullBuffer) fake_.failAt = 1;
        fake_.failCode = c.failCode;
        ASSERT_TRUE(allocateFrameInput());
        messages.clear();
        progress.clear();
        if (!c.nullBuffer) {
            ASSERT_TRUE(read(0));
        }
        EXPECT_FALSE(read(c.nullBuffer ? 0 : 1));
        EXPECT_EQ(std::vector<std::string>{c.message}, messages);
        // An error sends a single progress report of -1, unlike an end of stream, which sends
        // none.
        EXPECT_EQ(std::vector<int32_t>{-1}, progress);
        EXPECT_EQ(999, record_.lastFrame);
        releaseFrameInput();
    }
}

TEST_F(FrameInputTest, AFailedPictureIsFetchedAgainNeverServedStale) {
    configure({32, 32, 1, 2, true, 4}, frameGrey);
    ASSERT_TRUE(allocateFrameInput());
    for (int32_t n : {0, 3, 1, 2}) ASSERT_TRUE(read(n));
    fake_.failAt = 5;
    EXPECT_FALSE(read(6));  // 4 fetched, 5 fails, 6 never asked
    fake_.failAt = INT_MAX;
    // Asking for 6 first forces a new fetch of 5 on the way. Frame 2 lies exactly N = 4 back from
    // 6 and must still be held.
    for (int32_t n : {6, 5, 4, 2}) {
        ASSERT_TRUE(read(n));
        EXPECT_TRUE(all(planes_[0], lumaOfGrey(frameGrey(n, 0, 0).r))) << "frame " << n;
    }
    // Only frame 5 counts two calls, the failure and the retry; 6 has one because the failure
    // stopped the input before it.
    EXPECT_EQ((std::map<int32_t, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 1}}),
              fake_.fetches);
}

// The prefetch thread fetches ahead of the requests; the pictures, the source
// calls and the reports must stay those of the serial path.
TEST_F(FrameInputTest, PrefetchServesCodingOrderAndRedoneGopWithEachPictureFetchedOnce) {
    configure({32, 32, 1, 2, true, 6}, frameGrey, 5);
    encodingRun().params.M = 3;
    // 40 frames from 5 run to 44, well past 26, so it is the limit on its lead that stops the
    // thread and not the end of the run.
    encodingRun().frameCount = 40;
    ASSERT_TRUE(allocateFrameInput());
    ASSERT_TRUE(startFramePrefetch());
    const int32_t order[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 12, 10, 11, 6, 7, 8, 9, 10, 11, 12};
    for (int32_t step = 0; step < 20; ++step) {
        const int32_t n = 5 + order[step];
        if (step == 13) {
            // The GOP is coded again once the thread has gone a GOP and a reference step ahead.
            for (int wait = 0; wait < 500 && newestFetched < 17 + 6 + 3; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Frame 17 is the newest request so far, so the thread must reach 26 and stop there.
            // Frames 11 to 17 are then read again and must not have been pushed out by the nine
            // fetched ahead.
            EXPECT_EQ(17 + 6 + 3, newestFetched.load());
        }
        ASSERT_TRUE(read(n)) << "frame " << n;
        EXPECT_TRUE(all(planes_[0], lumaOfGrey(frameGrey(n, 0, 0).r))) << "frame " << n;
    }
    releaseFrameInput();  // joins the thread before its fetches are counted
    for (int32_t n = 5; n <= 17; ++n) EXPECT_EQ(1, fake_.fetches[n]) << "frame " << n;
    for (const auto& [n, count] : fake_.fetches) {
        EXPECT_EQ(1, count) << "frame " << n;
        EXPECT_LE(n, 17 + 6 + 3) << "fetched further ahead than a GOP and a reference step";
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FrameInputTest, PrefetchReportsTheEndAndErrorsOnlyWhenARequestReachesThem) {
    struct Case {
        int32_t failCode;
        const char* message;
        int32_t lastFrame, frameCount, progressReports;
    };
    // Codes 2 and 3 shorten the run without a progress report; code 7 leaves 999 and 1000 as they
    // were and sends one.
    const Case cases[] = {{2, "   Video Encoding finished at frame # 5.", 5, 4, 0},
                          {3, "   Video Encoding finished at frame # 5.", 5, 4, 0},
                          {7, "  Could not get frame # 6, error code 7.", 999, 1000, 1}};
    for (const Case& c : cases) {
        configure({32, 32, 1, 2, true, 3}, frameGrey, 2);
        fake_.failAt = 6;
        fake_.failCode = c.failCode;
        ASSERT_TRUE(allocateFrameInput());
        ASSERT_TRUE(startFramePrefetch());
        messages.clear();
        for (int32_t n = 2; n < 6; ++n) ASSERT_TRUE(read(n));
        // The thread may already have met the failure at frame 6 while 2 to 5 were being read, but
        // it has to keep that to itself until frame 6 is requested.
        EXPECT_TRUE(messages.empty()) << "reported before a request reached the picture";
        EXPECT_EQ(1000, encodingRun().frameCount);
        EXPECT_FALSE(read(6));
        EXPECT_EQ(std::vector<std::string>{c.message}, messages);
        EXPECT_EQ(c.lastFrame, record_.lastFrame);
        EXPECT_EQ(c.frameCount, encodingRun().frameCount);
        EXPECT_EQ(size_t(c.progressReports), progress.size());
        EXPECT_TRUE(read(4)) << "earlier pictures stay in the cache";
        releaseFrameInput();
    }
}

TEST_F(FrameInputTest, InconsistentGeometryIsRefusedAndReleaseIsRepeatable) {
    configure({32, 32, 1, 2, true, 3}, grey);
    // Changed after configure(), so the encoder size no longer fits the 32-pixel source when the
    // input is allocated.
    videoEncoder().horizontal_size = 48;  // wider than the source
    EXPECT_FALSE(allocateFrameInput());
    EXPECT_EQ(1u, messages.size());
    // After the refusal, and again after both releases, a read returns false without calling the
    // source, which the empty fetch map confirms.
    EXPECT_FALSE(read(0));
    releaseFrameInput();
    releaseFrameInput();
    EXPECT_FALSE(read(0));
    EXPECT_TRUE(fake_.fetches.empty());
}

}  // namespace
}  // namespace morvane
