// Independent decoders on our streams: ffmpeg with CRC checking and mpg123
// must decode every mode, model, layer and protection without a complaint,
// and the decoded audio must match the input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio_test_support.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test::audio {
namespace {

struct Config {
    int32_t mode, model, layer, crc;
    int32_t rate = 44100;
};

// mode indexes the names directly, so it must be 0 to 3.
std::string describe(const Config& c) {
    static const char* modes[] = {"stereo", "joint", "dual", "mono"};
    char text[80];
    std::snprintf(text, sizeof text, "%s, model %d, layer %d, crc %d, %d Hz", modes[c.mode],
                  c.model, c.layer, c.crc, c.rate);
    return text;
}

class Decoders : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so a machine without the
    // decoders reports skips, not failures.
    void SetUp() override {
        if (!haveProgram("ffmpeg") || !haveProgram("mpg123")) GTEST_SKIP() << "decoders missing";
    }
};

// 24 combinations at 44.1 kHz, one dual-channel case and 8 at the other rates make 33 runs. Each
// run overwrites the files of the one before.
TEST_F(Decoders, EveryModeModelLayerAndProtectionDecodesCleanly) {
    std::vector<Config> configs;
    for (int32_t mode : {0, 1, 3})
        for (int32_t model : {1, 2})
            for (int32_t layer : {1, 2})
                for (int32_t crc : {0, 1}) configs.push_back({mode, model, layer, crc});
    // Dual channel, and both models' tables at the other two rates.
    configs.push_back({2, 2, 2, 1});
    for (int32_t rate : {48000, 32000})
        for (int32_t model : {1, 2})
            for (int32_t layer : {1, 2}) configs.push_back({0, model, layer, 0, rate});
    TempDir dir;
    for (const Config& c : configs) {
        const int32_t audioFrames = c.rate;  // one second
        const int32_t channels = c.mode == 3 ? 1 : 2;
        FakeSource source;
        source.channels = channels;
        source.pcm = multiToneWithNoise(audioFrames, channels, c.rate);
        // One chunk is 1/25 second: 44100 / 25 * 2 * 2 = 7056 bytes for stereo, so 25 chunks serve
        // the whole second.
        source.chunkBytes = c.rate / 25 * 2 * channels;
        EncodeSettings settings;
        settings.sampleRate = c.rate;
        settings.mode = c.mode;
        settings.model = c.model;
        settings.layer = c.layer;
        settings.errorProtection = c.crc;
        // The same index stands for different bit rates in the two layers.
        settings.bitRateIndex = c.layer == 1 ? 12 : 11;  // 384 and 224 kbit/s
        const std::string path = dir.file("s.mp2");
        ASSERT_TRUE(encode(source, settings, path).ok) << describe(c);

        const Decoded ff = decodeWithFfmpeg(path, dir.file("ff.raw"));
        // Both decoders are started in a quiet mode, so text in the log counts as a complaint even
        // when the exit code is 0.
        EXPECT_TRUE(ff.ok && ff.log.empty()) << describe(c) << ": " << ff.log;
        const Decoded mp = decodeWithMpg123(path, dir.file("mp.raw"));
        EXPECT_TRUE(mp.ok && mp.log.empty()) << describe(c) << ": " << mp.log;
        const size_t perFrame = c.layer == 1 ? 384 : 1152;
        const size_t frames = (audioFrames + perFrame - 1) / perFrame;
        // ffmpeg's demuxer takes a first frame whose header mode differs from
        // the next (a joint-stereo stream opening in full stereo) for junk.
        const size_t lengthFf = ff.pcm.size() / (perFrame * channels);
        EXPECT_TRUE(lengthFf == frames || (c.mode == 1 && lengthFf == frames - 1)) << describe(c);
        EXPECT_EQ(mp.pcm.size(), frames * perFrame * channels) << describe(c);
        // A dropped first frame moves the ffmpeg output by at most 1152 samples, which the lag
        // search in snrDb still covers.
        EXPECT_GE(snrDb(source.pcm, ff.pcm, channels), 20.0) << describe(c) << ", ffmpeg";
        EXPECT_GE(snrDb(source.pcm, mp.pcm, channels), 20.0) << describe(c) << ", mpg123";
    }
}

// Keeps the default settings, Layer II stereo at 44.1 kHz, and varies the model and the fixture.
// The bound is 25 dB, stricter than the 20 dB of the sweep above.
TEST_F(Decoders, SnrAt224kStereoOnBothFixtures) {
    TempDir dir;
    const int32_t audioFrames = 44100 * 2;
    for (int32_t model : {1, 2}) {
        for (bool recording : {false, true}) {
            FakeSource source;
            source.pcm = recording ? recordingLike(audioFrames, 2, 44100)
                                   : multiToneWithNoise(audioFrames, 2, 44100);
            EncodeSettings settings;
            settings.model = model;
            const std::string path = dir.file("snr.mp2");
            ASSERT_TRUE(encode(source, settings, path).ok);
            const Decoded d = decodeWithFfmpeg(path, dir.file("snr.raw"));
            ASSERT_TRUE(d.ok) << d.log;
            const double snr = snrDb(source.pcm, d.pcm, 2);
            // Puts the measured value in the test report under its own key, such as
            // snr_model1_recording, so a drop that stays above the bound can still be seen.
            RecordProperty(std::string("snr_model") + std::to_string(model) +
                               (recording ? "_recording" : "_multitone"),
                           std::to_string(snr));
            EXPECT_GE(snr, 25.0) << "model " << model << (recording ? " recording" : " multi-tone");
        }
    }
}

}  // namespace
}  // namespace kavelo::test::audio
