// OpenDML files: one of ours past 4 GB (written sparsely: most frames are
// holes) with "AVIX" parts, where every frame is found, positions beyond 4 GB
// read correctly and ffprobe agrees on the packet count; and one of ffmpeg's
// over 1 GB whose frames equal ffmpeg's decode.
#include <gtest/gtest.h>

#include <cstddef>

#include "AVILib/AVIReadHandler.h"
#include "avi_test_util.h"
#include "avi_writer.h"
#include "job/input_analysis.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

constexpr int kWidth = 4096, kHeight = 2048, kFrames = 200;
// 4096 x 2048 x 3 is 25165824 bytes, and 200 such frames make 5033164800, beyond 2^32 =
// 4294967296. A row of 12288 bytes is a multiple of four and needs no padding.
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3;

// True for frames 0, 50, 100, 150 and 199, the only ones with real picture bytes.
bool stamped(int i) { return i % 50 == 0 || i == kFrames - 1; }

// The frame number shifts the pattern by 13 modulo the prime 251, so two frames less than 251
// apart never carry the same bytes. Frame 50, for example, starts with 650 % 251 = 148. A frame
// fetched from the wrong place therefore shows up.
std::vector<uint8_t> stamp(int i) {
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t j = 0; j < frame.size(); ++j) frame[j] = uint8_t((j * 7 + size_t(i) * 13) % 251);
    return frame;
}

TEST(AviOpenDmlSlow, FileBeyondFourGigabytesReadsEveryFrame) {
    TempDir dir;
    const std::string path = dir.file("big.avi");
    {
        AviWriterOptions options;
        options.openDml = true;
        AviWriter w;
        ASSERT_TRUE(w.open(path, options));
        AviVideoFormat vf;
        vf.width = kWidth, vf.height = kHeight;
        int video = w.addVideoStream(vf);
        int audio = w.addAudioStream({1, 2, 48000, 16});
        // 1920 samples of 16-bit stereo, four bytes each, are 0.04 seconds at 48000 Hz.
        std::vector<uint8_t> pcm(1920 * 4);
        for (int i = 0; i < kFrames; ++i) {
            std::vector<uint8_t> frame = stamped(i) ? stamp(i) : std::vector<uint8_t>();
            // A null pointer with the full size makes the writer leave a hole, which reads back as
            // zeros. The comparison below expects exactly that for unstamped frames.
            ASSERT_TRUE(w.writeChunk(video, stamped(i) ? frame.data() : nullptr, kFrameBytes));
            for (size_t j = 0; j < pcm.size(); ++j) pcm[j] = uint8_t(j + size_t(i));
            ASSERT_TRUE(w.writeChunk(audio, pcm.data(), uint32_t(pcm.size())));
        }
        ASSERT_TRUE(w.close());
    }
    ASSERT_GT(fileSize(path), int64_t(1) << 32);

    CommandResult probe =
        runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                    "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path});
    // Only the text before the first line break is compared, as ffprobe ends the number with one.
    EXPECT_EQ(probe.output.substr(0, probe.output.find('\n')), std::to_string(kFrames));

    auto handler = morvane::AVIReadHandler::create(path.c_str());
    const auto* video = handler->getStream(morvane::makeFourcc("vids"), 0);
    ASSERT_EQ(video->length(), kFrames);
    // The last frame's position does not fit in 32 bits, so a truncated offset anywhere in the
    // index path fails here.
    EXPECT_GT(video->index().back().position, int64_t(1) << 32);
    EXPECT_EQ(handler->getStream(morvane::makeFourcc("auds"), 0)->length(), 1920 * kFrames);
    // The direct reader is let go before the session opens the same file. The video pointer is not
    // used after this.
    handler.reset();

    SourceSession session(path);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(morvane::inputAnalysis().lastFrame, kFrames - 1);
    // Frame 199 is the one in this list that lies beyond 4 GB. Frame 7 comes last to force a jump
    // back, and it is a hole, so it must be black.
    for (int i : {0, 100, 150, kFrames - 1, 7}) {
        std::vector<uint8_t> frame = session.frame(i);  // top-down BGR0
        ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
        std::vector<uint8_t> expected =
            stamped(i) ? stamp(i) : std::vector<uint8_t>(kFrameBytes, 0);
        // The first, middle and last rows reveal a wrong row order or offset without comparing all
        // 8 million pixels. Output row 0 is matched with stored row 2047.
        for (int y : {0, kHeight / 2, kHeight - 1}) {
            const uint8_t* row = frame.data() + size_t(y) * kWidth * 4;
            const uint8_t* stored =
                expected.data() + size_t(kHeight - 1 - y) * kWidth * 3;  // bottom-up
            for (int x = 0; x < kWidth; x += 97) {
                ASSERT_EQ(row[4 * x + 0], stored[3 * x + 0]) << i << "," << x << "," << y;
                ASSERT_EQ(row[4 * x + 2], stored[3 * x + 2]);
            }
        }
    }
    // Five more chunks are requested than there are frames, so the reading has to stop by itself.
    // The expected total is 1920 x 2 x 200 = 768000 values.
    std::vector<int16_t> audio = session.audio(kFrames + 5);
    EXPECT_EQ(audio.size(), size_t(1920 * 2 * kFrames));
}

TEST(AviOpenDmlSlow, FfmpegFileOverOneGigabyteWithAvixMatchesFfmpegDecode) {
    TempDir dir;
    const std::string path = dir.file("ffmpeg-big.avi");
    constexpr int kW = 1920, kH = 1080, kCount = 180;  // 1.1 GB of raw frames: one "AVIX" part
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=7.2", "-c:v",
                        "rawvideo", "-pix_fmt", "bgr24", path}));
    ASSERT_GT(fileSize(path), int64_t(1) << 30);
    const std::string raw = dir.file("picked.bgr0");
    // The commas are escaped because a bare one would separate filters. Passthrough keeps ffmpeg
    // from filling the gaps between the picked frames with copies, which would break the size
    // check below.
    ASSERT_TRUE(ffmpeg({"-i", path, "-vf", "select='eq(n\\,0)+eq(n\\,170)+eq(n\\,179)'",
                        "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgr0", raw}));
    const std::string picked = readFile(raw);
    const size_t frameBytes = size_t(kW) * kH * 4;
    ASSERT_EQ(picked.size(), 3 * frameBytes);

    SourceSession session(path);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(morvane::inputAnalysis().lastFrame, kCount - 1);
    int k = 0;
    // These numbers must match the select expression in value and order, since k counts the
    // pictures in the raw file while n is the frame in the movie. The 179 frames before the last
    // take 1113523200 bytes, so it lies past 2^30.
    for (int n : {0, 170, 179}) {
        std::vector<uint8_t> ours = session.frame(n);
        std::vector<uint8_t> reference(picked.begin() + ptrdiff_t(k * frameBytes),
                                       picked.begin() + ptrdiff_t((k + 1) * frameBytes));
        EXPECT_EQ(maxColourDifference(ours, reference), 0) << "frame " << n;
        ++k;
    }
}

}  // namespace
}  // namespace kavelo::test
