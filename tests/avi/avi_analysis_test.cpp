// The input analysis and the source built on it: frame-rate factors, the
// upsampling rule, refusals, the default output name, frame mapping, the
// PCM conversion and the DIB conversion rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "AVILib/dib_convert.h"
#include "AVILib/pcm_resampler.h"
#include "avi_test_util.h"
#include "avi_writer.h"
#include "job/avi_source.h"
#include "job/input_analysis.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

using morvane::inputAnalysis;

// Tests fill this by position, as in {3, 25, 1, false}, so the member order matters: a member put
// in the middle would shift the values after it. Members left out keep their defaults.
struct Fixture {
    int frames = 6;
    uint32_t rate = 25, scale = 1;
    bool audio = true;
    uint32_t audioRate = 44100;
    uint16_t channels = 2, bits = 16;
};

// Video frame i is filled with the byte i; audio sample bytes count up.
void writeFixture(const std::string& path, const Fixture& f) {
    AviWriter w;
    ASSERT_TRUE(w.open(path));
    AviVideoFormat vf;
    vf.width = 32, vf.height = 16, vf.rate = f.rate, vf.scale = f.scale;
    int video = w.addVideoStream(vf);
    int audio = f.audio ? w.addAudioStream({1, f.channels, f.audioRate, f.bits}) : -1;
    // The division comes before the factors for channels and sample size, so a chunk holds whole
    // sample frames. At 44100 Hz and 25 frames/s that is 1764 * 2 * 16 / 8 = 7056 bytes; at
    // 30000/1001 the 1471.47 samples are cut to 1471.
    const uint32_t perFrame =
        uint32_t(uint64_t(f.audioRate) * f.scale / f.rate) * f.channels * f.bits / 8;
    for (int i = 0; i < f.frames; ++i) {
        std::vector<uint8_t> frame(32 * 16 * 3, uint8_t(i));
        ASSERT_TRUE(w.writeChunk(video, frame.data(), uint32_t(frame.size())));
        if (audio < 0) continue;
        std::vector<uint8_t> pcm(perFrame);
        // Each chunk starts one byte value higher than the one before, so a chunk read from the
        // wrong index is noticed.
        for (size_t j = 0; j < pcm.size(); ++j) pcm[j] = uint8_t(j + i);
        ASSERT_TRUE(w.writeChunk(audio, pcm.data(), uint32_t(pcm.size())));
    }
    ASSERT_TRUE(w.close());
}

// fps100 is the frame rate times 100. Some rates get a round factor shared by a band, as 1250
// gives 2.0 and not 3000 / 1250 = 2.4; others get 3000 / fps100 itself, as 1010 gives 2.97. The
// pairs 1009 and 1010, 1549 and 1550 sit on either side of a band's limit.
TEST(InputAnalysis, FrameRateFactorTable) {
    struct {
        int32_t fps100;
        double factor;
    } cases[] = {{1250, 2.0}, {2000, 1.5},           {500, 6.0},  {1000, 3.0}, {951, 3.0},
                 {1009, 3.0}, {1010, 3000.0 / 1010}, {1150, 2.0}, {1274, 2.0}, {1500, 2.0},
                 {1549, 2.0}, {1550, 3000.0 / 1550}, {2397, 1.0}, {2500, 1.0}, {2997, 1.0},
                 {5000, 1.0}, {2600, 3000.0 / 2600}, {1, 3000.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(morvane::frameRateFactor(c.fps100), c.factor) << c.fps100;
}

// The argument is both read and written: 32010 Hz is taken as 32000, while 10666 keeps its own
// rate with ratio 3. A refused rate, zero and negative included, gives -1 and leaves the argument
// alone.
TEST(InputAnalysis, UpsamplingRatioTable) {
    struct {
        int32_t rate, ratio, replacedRate;
    } cases[] = {{8000, 4, 8000},   {11025, 4, 11025}, {16000, 2, 16000},  {22050, 2, 22050},
                 {24000, 2, 24000}, {32000, 1, 32000}, {44100, 1, 44100},  {48000, 1, 48000},
                 {10666, 3, 10666}, {32010, 1, 32000}, {96000, -1, 96000}, {64000, -1, 64000},
                 {0, -1, 0},        {-5, -1, -5}};
    for (const auto& c : cases) {
        int32_t rate = c.rate;
        EXPECT_EQ(morvane::upsamplingRatio(&rate), c.ratio) << c.rate;
        EXPECT_EQ(rate, c.replacedRate) << c.rate;
    }
}

// Output picture k shows the source frame on screen at k / output rate; the
// output covers the source's six frames; a chunk of sound covers the output
// pictures that start within it, by its own clock.
TEST(InputAnalysis, FramesAreMappedByTimeAtThePresetRate) {
    TempDir dir;
    constexpr int32_t kPal = 3, kNtsc = 4;  // frame_rate_code 25 and 29.97
    struct {
        uint32_t rate, scale;
        int32_t outputRateCode;
        double factor;  // the design's table, still reported
        // The source's duration times the output rate, rounded up. Six frames at 20 a second last
        // 0.3 s, or 7.5 pictures at 25 a second, so 8; six at 30000/1001 make 5.005 pictures, so
        // 6.
        int32_t outputFrames;
        // Picture k shows the frame k * source rate / output rate, rounded down. From 20 to 25 a
        // second the step is 0.8, so picture 2 lands on 1.6 and shows frame 1, and picture 5 lands
        // on 4.0 and shows frame 4.
        std::vector<int32_t> sourceFrames;  // of output frames 0, 1, 2, ...
        // A chunk holds the sound of one source frame. At 20 frames/s it lasts 0.05 s, or 1.4985
        // pictures at 29.97, so pictures 0 and 1 start within it and 2 are covered.
        int32_t framesCovered;              // started within the first chunk of sound
    } cases[] = {{10, 1, kNtsc, 3.0, 18, {0, 0, 0, 1, 1, 1, 2}, 3},
                 {20, 1, kNtsc, 1.5, 9, {0, 0, 1, 2, 2, 3}, 2},
                 {20, 1, kPal, 1.5, 8, {0, 0, 1, 2, 3, 4}, 2},
                 {25, 2, kPal, 2.0, 12, {0, 0, 1, 1, 2}, 2},
                 {5, 1, kNtsc, 6.0, 36, {0, 0, 0, 0, 0, 0, 1}, 6},
                 {30000, 1001, kNtsc, 1.0, 6, {0, 1, 2, 3, 4, 5}, 1},
                 {30000, 1001, kPal, 1.0, 6, {0, 1, 2, 3, 4, 5}, 1},
                 {50, 1, kPal, 1.0, 3, {0, 2, 4}, 1},
                 {25, 1, kPal, 1.0, 6, {0, 1, 2, 3, 4, 5}, 1}};
    for (const auto& c : cases) {
        std::string path = dir.file("f.avi");
        writeFixture(path, {6, c.rate, c.scale, true, 44100, 2, 16});
        SourceSession session(path);
        ASSERT_TRUE(session.ok()) << c.rate;
        morvane::SettingsRecord settings{};  // plain MPEG-1: no pulldown
        settings.frameRateCode = c.outputRateCode;
        // The output rate has to be set before the count and the mapping are asked for, as both
        // depend on it: at 20 frames/s one preset expects 9 pictures and the other 8, with the
        // same factor of 1.5.
        morvane::timeOutputFrames(settings);
        EXPECT_DOUBLE_EQ(inputAnalysis().frameRateFactor, c.factor);
        EXPECT_EQ(morvane::outputFrameCount(), c.outputFrames) << c.rate;
        for (size_t n = 0; n < c.sourceFrames.size(); ++n) {
            EXPECT_EQ(morvane::mapOutputFrame(int32_t(n)), c.sourceFrames[n])
                << c.rate << " n=" << n;
            std::vector<uint8_t> frame = session.frame(int32_t(n));
            ASSERT_FALSE(frame.empty());
            EXPECT_EQ(frame[0], uint8_t(c.sourceFrames[n]));  // the picture of that source frame
        }
        int32_t covered = 0, bytes = 0;
        const int16_t* pcm = nullptr;
        ASSERT_EQ(morvane::readAudio(0, 0, &covered, &bytes, &pcm), 0);
        EXPECT_EQ(covered, c.framesCovered) << c.rate << "/" << c.scale;
    }
}

TEST(InputAnalysis, EightBitMonoIsWidenedAndUpsampled) {
    TempDir dir;
    std::string path = dir.file("u8.avi");
    writeFixture(path, {4, 25, 1, true, 22050, 1, 8});
    SourceSession session(path);
    ASSERT_TRUE(session.ok());
    const morvane::InputAnalysis& a = inputAnalysis();
    EXPECT_EQ(a.samplesPerFrame, 882);
    EXPECT_EQ(a.bytesPerFrame, 882);
    EXPECT_EQ(a.upsamplingRatio, 2);
    EXPECT_EQ(a.bitsPerSample, 8);
    EXPECT_EQ(a.channels, 1);
    for (int chunk = 0; chunk < 4; ++chunk) {
        int32_t covered = 0, bytes = 0;
        const int16_t* pcm = nullptr;
        ASSERT_EQ(morvane::readAudio(0, chunk, &covered, &bytes, &pcm), 0);
        // 882 samples of one byte come in; each is widened to two bytes and written twice, so 882
        // * 2 * 2 = 3528 bytes come out.
        ASSERT_EQ(bytes, 3528);
        for (int j = 0; j < 882; ++j) {
            // Eight-bit PCM is unsigned with its middle at 128, so byte 0 becomes -32768, 128
            // becomes 0 and 255 becomes 32512.
            int16_t expected = int16_t((int(uint8_t(j + chunk)) - 128) * 256);
            ASSERT_EQ(pcm[2 * j], expected) << chunk << ":" << j;
            ASSERT_EQ(pcm[2 * j + 1], expected);
        }
    }
}

TEST(InputAnalysis, StereoAt11025IsRepeatedFourTimes) {
    TempDir dir;
    std::string path = dir.file("s.avi");
    writeFixture(path, {3, 25, 1, true, 11025, 2, 16});
    SourceSession session(path);
    ASSERT_TRUE(session.ok());
    int32_t covered = 0, bytes = 0;
    const int16_t* pcm = nullptr;
    ASSERT_EQ(morvane::readAudio(0, 0, &covered, &bytes, &pcm), 0);
    ASSERT_EQ(bytes, 441 * 4 * 4);
    for (int j = 0; j < 441; ++j) {
        for (int r = 1; r < 4; ++r) {
            // One input frame fills 8 values, four copies of a left and right pair, so copy r of
            // frame j starts at 8 * j + 2 * r.
            ASSERT_EQ(pcm[8 * j + 2 * r], pcm[8 * j]);
            ASSERT_EQ(pcm[8 * j + 2 * r + 1], pcm[8 * j + 1]);
        }
    }
}

TEST(InputAnalysis, AudioRatesDecideUsabilityAndTheEncodedRate) {
    TempDir dir;
    struct {
        uint32_t rate;
        int32_t usable, ratio, replacedRate;
    } cases[] = {
        {22050, 1, 2, 22050}, {10666, 1, 3, 10666}, {96000, 0, 0, 0}, {48000, 1, 1, 48000}};
    for (const auto& c : cases) {
        std::string path = dir.file("a.avi");
        writeFixture(path, {3, 25, 1, true, c.rate, 2, 16});
        ASSERT_TRUE(morvane::analyseInput(path.c_str())) << c.rate;
        const morvane::InputAnalysis& a = inputAnalysis();
        // An audio rate that cannot be used does not refuse the file: at 96000 Hz the analysis
        // still succeeds and the video stays usable.
        EXPECT_EQ(a.videoUsable, 1);
        EXPECT_EQ(a.audioUsable, c.usable) << c.rate;
        if (c.usable) {
            EXPECT_EQ(a.upsamplingRatio, c.ratio);
            EXPECT_EQ(a.sourceSampleRate, c.replacedRate);
        }
        // This loop calls analyseInput directly, without a SourceSession, so it releases the audio
        // buffers itself before the next rate is analysed.
        morvane::freeAudioBuffers();
    }
    // 10666 Hz: ratio 3 gives 31998 Hz, which the audio stage will refuse.
}

TEST(InputAnalysis, AudioOnlyFileIsUsableWithoutVideo) {
    TempDir dir;
    std::string path = dir.file("sound.avi");
    AviWriter w;
    ASSERT_TRUE(w.open(path));
    int audio = w.addAudioStream({1, 2, 48000, 16});
    std::vector<int16_t> pcm(1920 * 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i * 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(w.writeChunk(audio, pcm.data(), uint32_t(pcm.size() * 2)));
    ASSERT_TRUE(w.close());
    SourceSession session(path);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(inputAnalysis().videoUsable, 0);
    EXPECT_EQ(inputAnalysis().audioUsable, 1);
    EXPECT_EQ(morvane::outputFrameCount(), 0);
    std::vector<int16_t> all = session.audio();
    ASSERT_EQ(all.size(), pcm.size() * 3);
    // The middle chunk is compared, because a sample lost or added in the first one would shift
    // the ramp here.
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), all.begin() + ptrdiff_t(pcm.size())));
}

TEST(InputAnalysis, RefusesWhatCannotBeConverted) {
    TempDir dir;
    std::string tiny = dir.file("tiny.avi"), wave = dir.file("x.wav"), slow = dir.file("slow.avi"),
                fast = dir.file("fast.avi"), fifo = dir.file("fifo.avi");
    // The length is passed because the text holds zero bytes; built from the pointer alone, the
    // string would end after "RIFF".
    writeFile(tiny, std::string("RIFF\0\0\0", 7));
    writeFile(wave, std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(24, '\0'));
    writeFixture(slow, {3, 1, 1000, false});     // 0.001 frames/s
    writeFixture(fast, {3, 2000, 1, false});     // 2000 frames/s
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);  // refused before it is opened: no wait
    for (const std::string& path : {tiny, wave, slow, fast, fifo, dir.file("missing.avi")}) {
        EXPECT_FALSE(morvane::analyseInput(path.c_str())) << path;
        // A refusal must also leave the shared record marked as not analysed, whatever file was
        // read before.
        EXPECT_EQ(inputAnalysis().analysed, 0);
    }
    EXPECT_FALSE(morvane::analyseInput(nullptr));
    EXPECT_FALSE(morvane::analyseInput(""));
    // A file of one decodable frame converts to a one-picture program.
    const std::string single = dir.file("single.avi");
    writeFixture(single, {1, 25, 1, false});
    ASSERT_TRUE(morvane::analyseInput(single.c_str()));
    // lastFrame is inclusive, so a difference of 0 means one frame.
    EXPECT_EQ(inputAnalysis().lastFrame - inputAnalysis().firstFrame, 0);
}

TEST(InputAnalysis, PathsLongerThanTheBuffersAreRefusedNotCut) {
    TempDir dir;
    // The default output name (input without ".avi" plus ".mpg") must fit 255 bytes.
    auto pathOfLength = [&](size_t length) {
        std::string base = dir.path() + "/";
        // The length must be at least base.size() + 4, or the unsigned subtraction wraps to a huge
        // count.
        return base + std::string(length - base.size() - 4, 'p') + ".avi";
    };
    std::string fits = pathOfLength(255), tooLongForOutput = pathOfLength(256);
    writeFixture(fits, {3, 25, 1, false});
    writeFixture(tooLongForOutput, {3, 25, 1, false});
    ASSERT_TRUE(morvane::analyseInput(fits.c_str()));
    // Without ".avi" the 255 characters shrink to 251, and ".mpg" brings them back to 255, the
    // longest name allowed. An input of 256 would give an output name one character too long.
    EXPECT_EQ(std::string(inputAnalysis().outputName), fits.substr(0, 251) + ".mpg");
    EXPECT_FALSE(morvane::analyseInput(tooLongForOutput.c_str()));
    std::string tooLong = "/" + std::string(300, 'q');
    EXPECT_FALSE(morvane::analyseInput(tooLong.c_str()));
}

TEST(InputAnalysis, DefaultOutputNameReplacesOnlyTheFileExtension) {
    TempDir dir;
    // writeFixture needs this directory to exist. The dot in its name is the point: for
    // "v1.2/clip", cutting at the last dot of the whole path would give "v1.mpg".
    ASSERT_EQ(::system(("mkdir -p '" + dir.path() + "/v1.2'").c_str()), 0);
    struct {
        std::string input, output;
    } cases[] = {{dir.path() + "/v1.2/clip.avi", dir.path() + "/v1.2/clip.mpg"},
                 {dir.path() + "/v1.2/clip", dir.path() + "/v1.2/clip.mpg"},
                 {dir.path() + "/v1.2/a.b.avi", dir.path() + "/v1.2/a.b.mpg"}};
    for (const auto& c : cases) {
        writeFixture(c.input, {3, 25, 1, false});
        ASSERT_TRUE(morvane::analyseInput(c.input.c_str()));
        EXPECT_EQ(std::string(inputAnalysis().outputName), c.output);
    }
}

TEST(DibConversion, PaletteFiveFiveFiveAndTopDownRows) {
    // 8-bit with biClrUsed 0: a 256-entry palette; entry 200 is used.
    std::vector<uint8_t> palette(256 * 4, 0);
    palette[200 * 4 + 0] = 10, palette[200 * 4 + 1] = 20, palette[200 * 4 + 2] = 30;
    std::vector<uint8_t> bits8 = {200, 200, 0, 0, 0, 0, 0, 0};  // 2x2, rows of 4 bytes
    morvane::PackedBitmap p8{
        {40, 2, 2, 1, 8, 0, 0, 0, 0, 0, 0}, palette.data(), 256, bits8.data(), bits8.size()};
    // The frame starts as 0xEE so that a byte the conversion skips shows up, including the fourth
    // byte of each pixel, which must be 0.
    std::vector<uint8_t> out(2 * 2 * 4, 0xEE);
    morvane::convertDibToFrame(p8, out.data(), 2, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{10, 20, 30, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // 16-bit 5-5-5 with all bits set: 248, 248, 248; 0x7C00 is pure red.
    std::vector<uint8_t> bits16 = {0xFF, 0xFF, 0x00, 0x7C};
    morvane::PackedBitmap p16{
        {40, 2, 1, 1, 16, 0, 0, 0, 0, 0, 0}, nullptr, 0, bits16.data(), bits16.size()};
    std::vector<uint8_t> out16(8);
    morvane::convertDibToFrame(p16, out16.data(), 2, 1);
    // Each five-bit value is multiplied by eight, 31 * 8 = 248, and the low three bits stay zero.
    // The word's top bit is ignored, and the bytes come out as blue, green, red, zero.
    EXPECT_EQ(out16, (std::vector<uint8_t>{248, 248, 248, 0, 0, 0, 248, 0}));

    // 24-bit top-down (negative height): the first stored row is the top one.
    std::vector<uint8_t> bits24 = {1, 2, 3, 0, 4, 5, 6, 0};
    morvane::PackedBitmap p24{
        {40, 1, -2, 1, 24, 0, 0, 0, 0, 0, 0}, nullptr, 0, bits24.data(), bits24.size()};
    std::vector<uint8_t> out24(8);
    morvane::convertDibToFrame(p24, out24.data(), 1, 2);
    // The output frame keeps its rows bottom-up, so a top-down source is turned over and its first
    // stored row, 1 2 3, comes out second. The byte that pads each row to four is dropped.
    EXPECT_EQ(out24, (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));

    // A compressed bitmap leaves the frame black.
    morvane::PackedBitmap jpeg{
        {40, 1, 2, 1, 24, 0x47504A4D, 0, 0, 0, 0, 0}, nullptr, 0, bits24.data(), bits24.size()};
    morvane::convertDibToFrame(jpeg, out24.data(), 1, 2);
    // out24 still held the previous picture, so zeros here prove that the frame was cleared and
    // not just left untouched.
    EXPECT_EQ(out24, std::vector<uint8_t>(8, 0));
}

// A disc's rate from a rate the whole-number upsampling cannot reach: the
// length follows the rates, the tone keeps its pitch, the filter's tail comes
// out at the end.
TEST(PcmResampler, ChangesTheRateKeepingLengthAndPitch) {
    constexpr int32_t kIn = 32000, kOut = 44100;
    morvane::PcmResampler r;
    ASSERT_TRUE(r.open(kIn, kOut, 2));
    std::vector<int16_t> out;
    auto take = [&](const int16_t* pcm, int32_t frames) {
        out.insert(out.end(), pcm, pcm + 2 * frames);
    };
    std::vector<int16_t> chunk(2 * 640);  // 20 ms chunks, like one video frame's sound
    for (int c = 0; c < 50; ++c) {
        for (int i = 0; i < 640; ++i) {
            // Time counts from the start of the stream and not of the chunk, so the tone has no
            // phase jump every 640 samples.
            const double t = double(c * 640 + i) / kIn;
            chunk[size_t(2 * i)] = chunk[size_t(2 * i + 1)] =
                int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000 * t)));
        }
        int32_t frames = 0;
        const int16_t* pcm = r.convert(chunk.data(), 640, &frames);
        take(pcm, frames);
    }
    int32_t frames = 0;
    // Null input with no frames fetches what the filter still holds; without this call the last
    // output samples would be missing from the length check.
    const int16_t* tail = r.convert(nullptr, 0, &frames);
    take(tail, frames);
    EXPECT_NEAR(double(out.size() / 2), kOut, 2);  // one second in, one second out
    // Away from the edges the output is the same tone at the new rate.
    double signal = 0, noise = 0, best = -1;
    // At 44100 Hz the tone's period is 44.1 samples, so trying 64 samples either way covers more
    // than a full period and allows for a constant delay through the filter.
    for (int lag = -64; lag <= 64; ++lag) {
        signal = noise = 0;
        // The first and last 4410 output frames, 0.1 s each, are left out of the measure.
        for (int i = 4410; i < 39690; ++i) {
            const double ideal = 12000 * std::sin(2 * M_PI * 1000 * double(i + lag) / kOut);
            const double d = out[size_t(2 * i)] - ideal;
            signal += ideal * ideal;
            noise += d * d;
        }
        best = std::max(best, 10 * std::log10(signal / noise));
    }
    // 40 dB means that the error has less than 1/10000 of the tone's power, or 1/100 of its
    // amplitude.
    EXPECT_GT(best, 40);
}

}  // namespace
}  // namespace kavelo::test
