// Frames and audio of AVIs made by ffmpeg (an independent muxer and encoder
// set) against ffmpeg's own decode of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "avi_test_util.h"
#include "job/input_analysis.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

constexpr int kWidth = 176, kHeight = 144, kFrames = 14;

struct VideoCase {
    const char* name;
    std::vector<std::string> codecArgs;
    double minPsnr;       // 0: bit-exact
    uint8_t compareMask;  // bits compared (rgb555 keeps only the top five)
    // Widths that are not a whole number of 16 pixels show whether every
    // column is converted and nothing is written past the picture.
    int width = kWidth, height = kHeight;
};

class AviVideoDecode : public ::testing::TestWithParam<VideoCase> {};

TEST_P(AviVideoDecode, FramesMatchFfmpegInDisplayOrderAndAtRandom) {
    const VideoCase& c = GetParam();
    TempDir dir;
    std::string avi = dir.file("in.avi");
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "testsrc2=size=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
            ":rate=25:duration=" + std::to_string(kFrames / 25.0)};
    args.insert(args.end(), c.codecArgs.begin(), c.codecArgs.end());
    args.push_back(avi);
    ASSERT_TRUE(ffmpeg(args));
    // The reference is decoded from the same AVI and not taken from the test pattern, so what a
    // lossy encoder threw away is missing on both sides and only differences between the decoders
    // count.
    auto reference = ffmpegFrames(avi, dir.path(), c.width, c.height);
    ASSERT_EQ(reference.size(), size_t(kFrames));

    SourceSession session(avi);
    ASSERT_TRUE(session.ok());
    const morvane::InputAnalysis& a = morvane::inputAnalysis();
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(a.lastFrame - a.firstFrame + 1, kFrames);
    // In order, then jumping back and forth (random access).
    std::vector<int> order;
    for (int n = 0; n < kFrames; ++n) order.push_back(n);
    // The jumps go both ways. In the B-frame cases key frames are at most 6 or 7 pictures apart,
    // so going from 11 back to 3, or from 0 to 13, takes more than decoding the next chunk, yet
    // must give the same picture as the run in order.
    for (int n : {11, 3, 12, 7, 0, 13, 5}) order.push_back(n);
    for (int n : order) {
        std::vector<uint8_t> ours = session.frame(n);
        ASSERT_EQ(ours.size(), reference[size_t(n)].size()) << "frame " << n;
        std::vector<uint8_t> expected = reference[size_t(n)];
        // Only the reference is masked, so our bytes must already have zeros in the dropped bits.
        // With 0xF8 a full five-bit colour compares as 248, whether the reference expanded it to
        // 248 or to 255.
        for (auto& byte : expected) byte &= c.compareMask;
        if (c.minPsnr == 0) {
            ASSERT_EQ(maxColourDifference(ours, expected), 0) << "frame " << n;
        } else {
            ASSERT_GE(psnr(ours, expected), c.minPsnr) << "frame " << n;
        }
    }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The odd_width sizes leave partial blocks in both directions: 202 x 66 is 12 blocks
// and 10 pixels wide, 4 blocks and 2 rows high.
INSTANTIATE_TEST_SUITE_P(
    Codecs, AviVideoDecode,
    ::testing::Values(
        VideoCase{"raw_bgr24", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, 0, 0xFF},
        VideoCase{"raw_bgra", {"-c:v", "rawvideo", "-pix_fmt", "bgra"}, 0, 0xFF},
        VideoCase{"raw_rgb555", {"-c:v", "rawvideo", "-pix_fmt", "rgb555le"}, 0, 0xF8},
        VideoCase{"raw_pal8", {"-c:v", "rawvideo", "-pix_fmt", "pal8"}, 0, 0xFF},
        VideoCase{"mjpeg", {"-c:v", "mjpeg", "-q:v", "3"}, 45, 0xFF},
        VideoCase{"mpeg4_divx_bframes",
                  {"-c:v", "mpeg4", "-vtag", "DIVX", "-bf", "2", "-g", "6", "-q:v", "4"},
                  45,
                  0xFF},
        VideoCase{"huffyuv_rgb", {"-c:v", "huffyuv", "-pix_fmt", "bgra"}, 0, 0xFF},
        VideoCase{"huffyuv_yuv", {"-c:v", "huffyuv", "-pix_fmt", "yuv422p"}, 0, 0xFF},
        VideoCase{"h264_bframes",
                  {"-c:v", "libx264", "-bf", "3", "-g", "7", "-crf", "20", "-pix_fmt", "yuv420p"},
                  45,
                  0xFF},
        VideoCase{"mjpeg_odd_width", {"-c:v", "mjpeg", "-q:v", "3"}, 45, 0xFF, 202, 66},
        VideoCase{"mpeg4_odd_width", {"-c:v", "mpeg4", "-q:v", "2"}, 45, 0xFF, 636, 36},
        VideoCase{"huffyuv_yuv_odd_width", {"-c:v", "huffyuv", "-pix_fmt", "yuv422p"}, 0, 0xFF,
                  90, 50}),
    [](const auto& info) { return std::string(info.param.name); });

struct AudioCase {
    const char* name;
    std::vector<std::string> codecArgs;
    int rate, channels;
    int ratio;  // expected upsampling ratio
    // Chooses the comparison: false demands identical samples, true allows another length, a shift
    // and small rounding differences.
    bool mp3;
};

class AviAudioDecode : public ::testing::TestWithParam<AudioCase> {};

// Compares ref[i] with ours[i + shift] for i in [from, to), with to cut to the end of ref. Both
// count interleaved values, not sample frames. Positions that fall outside ours are skipped and
// add neither signal nor noise; the index is signed because a negative shift would wrap in size_t.
double snrAt(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, int64_t shift,
             size_t from, size_t to) {
    double signal = 0, noise = 0;
    for (size_t i = from; i < std::min(to, ref.size()); ++i) {
        int64_t j = int64_t(i) + shift;
        if (j < 0 || j >= int64_t(ours.size())) continue;
        double d = double(ours[size_t(j)]) - ref[i];
        signal += double(ref[i]) * ref[i];
        noise += d * d;
    }
    // The order of the tests matters. No signal, from silence or from no overlap at all, gives
    // -100 even if the noise is zero too, so it cannot win as a perfect match; an exact match
    // gives 99 and avoids dividing by zero.
    return signal == 0 ? -100 : noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

// Signal-to-noise ratio of ours against reference at the best alignment
// (found on a window, then measured over the whole track).
double alignedSnr(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, int channels) {
    // The search window lies a third of the way into the track, away from the start, and its 4096
    // values keep the many trial shifts cheap.
    const size_t from = ref.size() / 3, to = from + 4096;
    int64_t best = 0;
    double bestSnr = -1000;
    // Stepping by the channel count keeps left against left. The reach of 4608 values is two MP3
    // frames of 1152 samples in stereo, or four in mono, and 0 is among the shifts tried.
    for (int64_t shift = -4608; shift <= 4608; shift += channels) {
        double snr = snrAt(ours, ref, shift, from, to);
        if (snr > bestSnr) bestSnr = snr, best = shift;
    }
    return snrAt(ours, ref, best, 0, ref.size());
}

TEST_P(AviAudioDecode, PcmMatchesFfmpeg) {
    const AudioCase& c = GetParam();
    TempDir dir;
    std::string avi = dir.file("in.avi");
    std::vector<std::string> args = {
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=32x32:rate=25:duration=1.2",
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=330:beep_factor=3:sample_rate=" + std::to_string(c.rate) + ":duration=1.2",
        "-ac",
        std::to_string(c.channels),
        "-c:v",
        "rawvideo",
        "-pix_fmt",
        "bgr24"};
    args.insert(args.end(), c.codecArgs.begin(), c.codecArgs.end());
    args.push_back(avi);
    ASSERT_TRUE(ffmpeg(args));
    std::vector<int16_t> reference = ffmpegAudio(avi, dir.path());
    ASSERT_FALSE(reference.empty());

    SourceSession session(avi);
    ASSERT_TRUE(session.ok());
    const morvane::InputAnalysis& a = morvane::inputAnalysis();
    ASSERT_EQ(a.audioUsable, 1);
    EXPECT_EQ(a.upsamplingRatio, c.ratio);
    EXPECT_EQ(a.channels, c.channels);
    std::vector<int16_t> upsampled = session.audio();
    // Every sample frame must come k times in a row; keep one of each.
    std::vector<int16_t> ours;
    const size_t frame = size_t(c.channels), k = size_t(c.ratio);
    // The loop below reads whole groups of k copies, so a partial group at the end would take its
    // iterators past the vector.
    ASSERT_EQ(upsampled.size() % (frame * k), 0u);
    for (size_t at = 0; at < upsampled.size(); at += frame * k) {
        for (size_t r = 1; r < k; ++r) {
            // For stereo with ratio 2, frame and k are both 2: the values at 0 and 1 must equal
            // those at 2 and 3, and the next group starts at 4.
            ASSERT_TRUE(std::equal(upsampled.begin() + ptrdiff_t(at),
                                   upsampled.begin() + ptrdiff_t(at + frame),
                                   upsampled.begin() + ptrdiff_t(at + r * frame)));
        }
        ours.insert(ours.end(), upsampled.begin() + ptrdiff_t(at),
                    upsampled.begin() + ptrdiff_t(at + frame));
    }
    if (!c.mp3) {
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_TRUE(ours == reference);
    } else {
        // The sizes are made signed before subtracting, as ours may be the shorter. The lengths
        // may differ by one MP3 frame, 1152 samples for each channel, since decoders can treat the
        // start and end of the stream differently.
        const long difference = long(ours.size()) - long(reference.size());
        EXPECT_LE(std::labs(difference), long(1152 * c.channels))
            << ours.size() << " vs " << reference.size();
        EXPECT_GE(alignedSnr(ours, reference, c.channels), 40.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AviAudioDecode,
    ::testing::Values(
        AudioCase{"s16_44100_stereo", {"-c:a", "pcm_s16le"}, 44100, 2, 1, false},
        AudioCase{"s16_48000_mono", {"-c:a", "pcm_s16le"}, 48000, 1, 1, false},
        AudioCase{"s16_32000_stereo", {"-c:a", "pcm_s16le"}, 32000, 2, 1, false},
        AudioCase{"s16_22050_mono", {"-c:a", "pcm_s16le"}, 22050, 1, 2, false},
        AudioCase{"u8_22050_mono", {"-c:a", "pcm_u8"}, 22050, 1, 2, false},
        AudioCase{"u8_44100_stereo", {"-c:a", "pcm_u8"}, 44100, 2, 1, false},
        AudioCase{"mp3_44100_stereo", {"-c:a", "libmp3lame", "-b:a", "192k"}, 44100, 2, 1, true},
        AudioCase{"mp3_48000_mono", {"-c:a", "libmp3lame", "-b:a", "128k"}, 48000, 1, 1, true},
        AudioCase{"mp3_22050_stereo", {"-c:a", "libmp3lame", "-b:a", "96k"}, 22050, 2, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The chunks of a stream with B-frames are in decoding order: its decoder shows
// the first picture one chunk late (MPEG-4 ASP) or two (H.264 with B-pyramid),
// as ffmpeg does. The sound that plays before it is left out, to the sample.
TEST(AviSoundLead, TheSoundBeforeTheFirstPictureIsLeftOut) {
    struct {
        const char* name;
        std::vector<std::string> video;
        // One frame of delay is 48000 * 1001 / 30000 = 1601.6 samples, rounded to 1602. Two frames
        // are 3203.2, rounded to 3203, so the product is rounded once and not frame by frame.
        int32_t lead;  // frames of delay x 48000 x 1001 / 30000, rounded
    } cases[] = {{"mjpeg", {"-c:v", "mjpeg"}, 0},
                 {"mpeg4_bframes", {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2"}, 1602},
                 {"h264_bframes", {"-c:v", "libx264", "-bf", "3", "-pix_fmt", "yuv420p"}, 3203}};
    TempDir dir;
    for (const auto& c : cases) {
        const std::string avi = dir.file(std::string(c.name) + ".avi");
        // ffmpeg's sine source is mono, so a lead in samples is also an index into the decoded
        // vector. At 48000 Hz the upsampling ratio is 1, and the samples can be compared without
        // removing copies.
        std::vector<std::string> args = {
            "-f",   "lavfi",
            "-i",   "testsrc2=size=64x48:rate=30000/1001:duration=0.5",
            "-f",   "lavfi",
            "-i",   "sine=frequency=330:beep_factor=3:sample_rate=48000:duration=0.5",
            "-c:a", "pcm_s16le"};
        args.insert(args.end(), c.video.begin(), c.video.end());
        args.push_back(avi);
        ASSERT_TRUE(ffmpeg(args)) << c.name;
        const std::vector<int16_t> reference = ffmpegAudio(avi, dir.path());
        // The comparison below starts at begin() + c.lead, which must lie within the reference.
        ASSERT_GT(reference.size(), size_t(c.lead)) << c.name;
        SourceSession session(avi);
        ASSERT_TRUE(session.ok()) << c.name;
        EXPECT_EQ(morvane::inputAnalysis().soundLead, c.lead) << c.name;
        // Vector equality checks the length as well: the lead is taken from the front alone, and
        // the sound must still run to the reference's last sample.
        EXPECT_TRUE(session.audio() ==
                    std::vector<int16_t>(reference.begin() + c.lead, reference.end()))
            << c.name;
    }
}

}  // namespace
}  // namespace kavelo::test
