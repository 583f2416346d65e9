// The video stage end to end: constant bit rate, determinism across thread
// counts, GOP correction, early end, cancellation, write failures and bad
// matrix files.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "clip_source.h"
#include "job/encoding_run.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "run_command.h"
#include "temp_dir.h"
#include "video/motion_estimation.h"
#include "video/rate_control.h"

namespace morvane {
namespace {

using namespace kavelo::test;

// The graph is written for ffmpeg's lavfi source: a test pattern at 25 frames per second, scrolled
// a small fraction of its size per frame so that motion estimation has work to do. The extra text
// is pasted straight on the end, so it must start with a comma to chain another filter.
std::string movingGraph(const std::string& size, const std::string& extra = "") {
    return "testsrc2=s=" + size + ":r=25,scroll=h=0.004:v=0.002" + extra;
}

// The size check comes first because size() - 4 would wrap round on a shorter stream. The literal
// starts with zero bytes, so its length is passed explicitly; otherwise the string would be built
// empty.
bool hasSequenceEnd(const std::string& bytes) {
    return bytes.size() >= 4 &&
           bytes.compare(bytes.size() - 4, 4, std::string("\0\0\1\xB7", 4)) == 0;
}

// Returns the byte offset of the first zero of each start code 00 00 01 followed by the given
// code, in stream order. The prefix needs its explicit length because of the zero bytes.
std::vector<size_t> offsetsOf(const std::string& bytes, uint8_t code) {
    std::vector<size_t> offsets;
    std::string pattern("\0\0\1", 3);
    pattern.push_back(static_cast<char>(code));
    // Stepping one byte past each hit keeps find from returning the same offset for ever.
    for (size_t at = 0; (at = bytes.find(pattern, at)) != std::string::npos; ++at)
        offsets.push_back(at);
    return offsets;
}

TEST(VideoStage, VideoCdHoldsTheBitRateWithoutVbvErrors) {
    // ffmpeg makes the clips and decodes the results, so a machine without it skips the test
    // rather than failing it.
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const int32_t frames = 75;
    // The temporal noise differs from frame to frame, so prediction cannot remove it and the rate
    // control has bits to spend.
    const Clip clip = makeClip(dir.path(), movingGraph("352x288", ",noise=alls=6:allf=t"), frames);
    SettingsRecord r{};
    applyPreset(r, kVideoCd, 1);
    const std::string stream = dir.file("vcd.m1v");
    const EncodeResult result = encodeClip(clip, r, stream);
    ASSERT_TRUE(result.ok);
    // 75 frames at 25 per second last 3 seconds, so 1 150 000 bit/s means about 431 250 bytes, and
    // the 2 % tolerance allows some 8 600 bytes either way.
    const double rate = fileSize(stream) * 8.0 / (frames / 25.0);
    EXPECT_NEAR(rate, 1150000.0, 0.02 * 1150000.0);
    // The counters are read from the rate control after the run, so they describe the encode just
    // finished.
    EXPECT_EQ(rateControl().underflows, 0);
    EXPECT_EQ(rateControl().overflows, 0);
    // vbv_delay of the first picture: the buffer 7/8 full minus the header bits.
    const std::string bytes = readFile(stream);
    // Code 0x00 marks a picture header. at(0) throws when the stream holds no picture, where plain
    // indexing would be undefined.
    const size_t picture = offsetsOf(bytes, 0x00).at(0);
    // After the 4-byte start code come 10 bits of temporal reference, 3 bits of picture type and
    // then the 16 bits of vbv_delay. The delay therefore starts in the low 3 bits of byte 5 and
    // ends 3 bits before the end of byte 7, hence the shift by 3 below.
    const uint32_t word = (static_cast<uint8_t>(bytes[picture + 5]) << 16) |
                          (static_cast<uint8_t>(bytes[picture + 6]) << 8) |
                          static_cast<uint8_t>(bytes[picture + 7]);
    const uint32_t vbvDelay = (word >> 3) & 0xFFFF;
    // 20 x 14336 is 7/8 of 20 x 16384, or 286 720 bits. At 1 150 000 bit/s they take about 22 439
    // ticks of the 90 kHz clock. The bytes in front of the picture start code are converted to
    // ticks in the same way and subtracted.
    const double expected = 20 * 14336 * 90000.0 / 1150000 - picture * 8 * 90000.0 / 1150000;
    EXPECT_NEAR(vbvDelay, expected, 1.0);
    EXPECT_EQ(decodeStream(stream, 352, 288).size(), static_cast<size_t>(frames));
}

TEST(VideoStage, OneAndTwoThreadsGiveTheSameBytes) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const Clip clip = makeClip(dir.path(), movingGraph("352x288"), 12);
    // Each preset is compared only with itself; both thread counts encode the same clip with the
    // same settings.
    for (int32_t type : {kMpeg1, kVideoCd, kMpeg2, kDvd}) {
        SettingsRecord r{};
        applyPreset(r, type, 1);
        r.N = 6;
        std::string bytes[2];
        for (int threads = 1; threads <= 2; ++threads) {
            setMotionThreads(threads);
            const std::string stream = dir.file(std::to_string(threads) + "threads");
            ASSERT_TRUE(encodeClip(clip, r, stream).ok);
            bytes[threads - 1] = readFile(stream);
        }
        // Two empty files would also compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(bytes[0].empty());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary streams.
        EXPECT_TRUE(bytes[0] == bytes[1]) << "preset " << type;
    }
    // The thread count outlives the encode that used it, so it is set to a fixed value for the
    // tests that follow.
    setMotionThreads(2);
}

TEST(VideoStage, SuperVcdGopOverTheLimitIsCodedAgain) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const int32_t frames = 30;
    // Strong noise that changes with each frame makes the pictures expensive enough to push a GOP
    // over the limit.
    const Clip clip = makeClip(dir.path(), movingGraph("480x576", ",noise=alls=30:allf=t"), frames);
    SettingsRecord r{};
    applyPreset(r, kSuperVcd, 1);
    const std::string stream = dir.file("svcd.m2v");
    const EncodeResult result = encodeClip(clip, r, stream);
    ASSERT_TRUE(result.ok);
    // The message shows that the correction really ran. Without this check the size limits below
    // could also hold for a clip that never reached them.
    EXPECT_TRUE(std::any_of(
        result.messages.begin(), result.messages.end(),
        [](const std::string& m) { return m.find("coded again") != std::string::npos; }));
    const std::string bytes = readFile(stream);
    const std::vector<size_t> headers = offsetsOf(bytes, 0xB3);
    // Each GOP here begins with a sequence header, code 0xB3, so the distance between two headers
    // is the size of a GOP. The first two hold 13 and 15 pictures and the last only 2. This is an
    // ASSERT because headers[1] and headers[2] are indexed next.
    ASSERT_EQ(headers.size(), 3u);  // GOPs at coding indices 0, 13 and 28
    // Checked GOPs (all but the last) stay within 15 x 2 376 000 / 25 bits.
    EXPECT_LE((headers[1] - headers[0]) * 8.0, 1425600.0 + 2000);
    EXPECT_LE((headers[2] - headers[1]) * 8.0, 1425600.0 + 2000);
    EXPECT_EQ(r.fixedQuantiser, 10);
    std::string log;
    EXPECT_EQ(decodeStream(stream, 480, 576, &log).size(), static_cast<size_t>(frames));
    // An empty log means the decoder had nothing to report, which a frame count alone would not
    // show.
    EXPECT_EQ(log, "");
}

// A GOP coded again must be searched from the same pre-search anchors as the
// first time; replaying the kept searches must then change nothing.
TEST(VideoStage, GopCodedAgainIsSearchedAsTheFirstTime) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const Clip clip = makeClip(dir.path(), movingGraph("480x576", ",noise=alls=30:allf=t"), 30);
    SettingsRecord r{};
    applyPreset(r, kSuperVcd, 1);
    // Holds the stream of the first run, one thread with the memo on; the other three combinations
    // must reproduce it byte for byte.
    std::string reference;
    for (int threads = 1; threads <= 2; ++threads) {
        setMotionThreads(threads);
        for (bool memo : {true, false}) {
            setSearchMemo(memo);
            // The same file is overwritten by each run, so its bytes are read back before the next
            // one starts.
            const std::string stream = dir.file("svcd.m2v");
            const EncodeResult result = encodeClip(clip, r, stream);
            ASSERT_TRUE(result.ok);
            // Both checked GOPs are coded again.
            EXPECT_GE(std::count_if(result.messages.begin(), result.messages.end(),
                                    [](const std::string& m) {
                                        return m.find("coded again") != std::string::npos;
                                    }),
                      2);
            if (reference.empty()) reference = readFile(stream);
            EXPECT_TRUE(readFile(stream) == reference) << threads << " threads, memo " << memo;
        }
    }
    // Both settings persist between encodes, so the memo is switched on again and the thread count
    // fixed for later tests.
    setSearchMemo(true);
    setMotionThreads(2);
}

TEST(VideoStage, SourceEndingEarlyEndsTheStreamWithThePicturesCoded) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const Clip clip = makeClip(dir.path(), movingGraph("176x144"), 20);
    SettingsRecord r{};
    applyPreset(r, kMpeg2, 1);
    const std::string stream = dir.file("early.m2v");
    EncodeOptions options;
    // The clip itself has 20 frames, so the encoder is promised more than the source delivers.
    options.sourceFrames = 7;  // I0 P3 B1 B2 P6 B4 B5, then P9 is missing
    const EncodeResult result = encodeClip(clip, r, stream, options);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.reconstruction.size(), 7u);
    EXPECT_TRUE(hasSequenceEnd(readFile(stream)));
    EXPECT_EQ(decodeStream(stream, 176, 144).size(), 7u);
    // The maximum-rate pass measured the short stream: bit_rate_value is not 0.
    const std::string bytes = readFile(stream);
    // In the sequence header the 18-bit bit_rate_value starts at byte 8, after the start code, the
    // two 12-bit sizes and the aspect and frame rate codes. The lowest two bits, in byte 10, are
    // left out, so the check asks for a value of at least 4.
    EXPECT_NE((static_cast<uint8_t>(bytes[8]) << 10) | (static_cast<uint8_t>(bytes[9]) << 2), 0);
}

TEST(VideoStage, CancellationDuringMotionEstimationWritesNoSequenceEnd) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const Clip clip = makeClip(dir.path(), movingGraph("176x144"), 12);
    SettingsRecord r{};
    applyPreset(r, kMpeg1, 1);
    const std::string stream = dir.file("cancel.m1v");
    EncodeOptions options;
    // The coding order is I0 P3 B1 B2 P6, so display frame 6 is first needed by the fifth picture.
    options.cancelAtFrame = 6;  // fetched for the P picture at coding index 4
    const EncodeResult result = encodeClip(clip, r, stream, options);
    EXPECT_FALSE(result.ok);
    // The fifth picture is the one cancelled, so at most the four before it can have been
    // reconstructed.
    EXPECT_LT(result.reconstruction.size(), 5u);
    EXPECT_FALSE(hasSequenceEnd(readFile(stream)));
}

TEST(VideoStage, MatrixFilesAreChecked) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const Clip clip = makeClip(dir.path(), movingGraph("176x144"), 2);
    SettingsRecord r{};
    applyPreset(r, kMpeg1, 1);
    struct Case {
        std::string content, message;
    };
    std::string full;
    // Writes the 64 values 8 to 71 as eight lines of eight, all within the range a matrix entry
    // may take.
    for (int i = 0; i < 64; ++i) full += std::to_string(8 + i) + (i % 8 == 7 ? "\n" : " ");
    // The first file has 3 of the 64 values. The other two drop the last 3 characters, "71" and
    // the newline, and put 0 or 256 in place of the 64th value, the nearest numbers outside 1 to
    // 255.
    const Case cases[] = {
        {"16 16 16", "Too few values in intra quant matrix file"},
        {full.substr(0, full.size() - 3) + " 0\n", "Invalid value in intra quant matrix file"},
        {full.substr(0, full.size() - 3) + " 256\n", "Invalid value in intra quant matrix file"},
    };
    for (const Case& c : cases) {
        writeFile(dir.file("m.txt"), c.content);
        std::snprintf(r.intraMatrixFile, sizeof r.intraMatrixFile, "%s", dir.file("m.txt").c_str());
        const EncodeResult result = encodeClip(clip, r, dir.file("m.m1v"));
        EXPECT_FALSE(result.ok);
        // Stops here when there is no message, since messages[0] is read next.
        ASSERT_FALSE(result.messages.empty());
        EXPECT_NE(result.messages[0].find(c.message), std::string::npos) << result.messages[0];
    }
    // Nothing ever writes this name, so opening it fails before any value can be parsed.
    std::snprintf(r.intraMatrixFile, sizeof r.intraMatrixFile, "%s", dir.file("missing").c_str());
    EncodeResult missing = encodeClip(clip, r, dir.file("m.m1v"));
    EXPECT_FALSE(missing.ok);
    ASSERT_FALSE(missing.messages.empty());
    EXPECT_NE(missing.messages[0].find("Could not open intra quant matrix file"),
              std::string::npos);

    // A full valid matrix is used and carried in the sequence header.
    writeFile(dir.file("m.txt"), full);
    std::snprintf(r.intraMatrixFile, sizeof r.intraMatrixFile, "%s", dir.file("m.txt").c_str());
    const std::string stream = dir.file("ok.m1v");
    ASSERT_TRUE(encodeClip(clip, r, stream).ok);
    EXPECT_EQ(decodeStream(stream, 176, 144).size(), 2u);
}

// A disk that fills up: a 64 KiB tmpfs when mounting is allowed, else /dev/full.
class FullDisk {
public:
    // Mounting normally needs root rights. A refusal is not an error here: it is kept in mounted_
    // and file() then falls back to the device.
    explicit FullDisk(const std::string& dir) : path_(dir + "/disk") {
        runCommand({"mkdir", "-p", path_});
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    // Unmounts only what the constructor mounted. The test declares the disk after its TempDir, so
    // this runs before the directory object is destroyed.
    ~FullDisk() {
        if (mounted_) ::umount(path_.c_str());
    }
    bool mounted() const { return mounted_; }
    // Without the mount the name is ignored: /dev/full can be opened like a file, but writes to it
    // fail with "No space left on device".
    std::string file(const std::string& name) const {
        return mounted_ ? path_ + "/" + name : "/dev/full";
    }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(VideoStage, FullDiskFailsTheStageAndTheJob) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempDir dir;
    const Clip clip = makeClip(dir.path(), movingGraph("352x288", ",noise=alls=20:allf=t"), 10);
    SettingsRecord r{};
    applyPreset(r, kMpeg1, 1);
    r.fixedQuantiser = 1;  // far more than 64 KiB
    FullDisk disk(dir.path());
    const EncodeResult result = encodeClip(clip, r, disk.file("full.m1v"));
    EXPECT_FALSE(result.ok);
    // The message names the file and the system's reason.
    EXPECT_TRUE(std::any_of(result.messages.begin(), result.messages.end(),
                            [](const std::string& m) {
                                return m.rfind("Unable to write to ", 0) == 0 &&
                                       m.find("full.m1v: No space left on device.") !=
                                           std::string::npos;
                            }))
        << (result.messages.empty() ? "" : result.messages.back());
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs: the job-level check needs a real file system";

    // The whole encoding run (video only) reports failure, which the job turns into -1.
    jobState().settings = r;
    // The record starts zeroed and only the video fields are filled in, so the run has no audio to
    // encode.
    RunRecord record{};
    record.jobInfo.videoPresent = 1;
    record.jobInfo.frameWidth = clip.width;
    record.jobInfo.frameHeight = clip.height;
    std::snprintf(record.outputName, sizeof record.outputName, "%s", disk.file("job.mpg").c_str());
    // The last frame is an inclusive index, 9 for this clip of 10 frames.
    record.lastFrame = clip.frames - 1;
    EXPECT_EQ(runEncoding(clipSource(clip), &record), kRunFailed);
}

}  // namespace
}  // namespace morvane
