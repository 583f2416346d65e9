// The audio input: frames cut across chunk boundaries, the zero-padded last
// frame, and the ways a source's audio ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio_test_support.h"
#include "temp_dir.h"

namespace kavelo::test::audio {
namespace {

size_t frameCount(const EncodeOutcome& out) { return parseFrames(out.bytes, nullptr).size(); }

TEST(AudioInput, ChunkSizeDoesNotChangeTheStream) {
    // 13.5 frames of audio: frames span chunks of every size here, and the
    // last frame is half zero padding.
    TempDir dir;
    const std::vector<int16_t> pcm = multiToneWithNoise(1152 * 27 / 2, 2, 44100);
    std::vector<uint8_t> reference;
    for (int32_t chunkBytes : {7056, 1000, 4608, 190000}) {
        FakeSource source;
        source.pcm = pcm;
        source.chunkBytes = chunkBytes;
        const EncodeOutcome out = encode(source, EncodeSettings{}, dir.file("chunks.mp2"));
        ASSERT_TRUE(out.ok) << chunkBytes;
        EXPECT_EQ(frameCount(out), 14u) << chunkBytes;
        if (reference.empty()) reference = out.bytes;
        EXPECT_EQ(out.bytes, reference) << chunkBytes;
    }
}

TEST(AudioInput, EndOfAudio) {
    struct Case {
        const char* name;
        bool mp3;
        int32_t frameCount;   // job frames
        int32_t failAtFrame;  // source error from this frame on
        size_t frames;        // coded frames
        int32_t lastCall;     // the last frame asked for
        bool message;         // "Could not get audio data ..."
        int32_t failStatus = 4;
    };
    // 20 chunks of 1764 sample pairs = 35280 pairs = 30.6 frames.
    const Case cases[] = {
        {"pcm, exactly the job's frames", false, 20, -1, 31, 20, false},
        {"pcm, job shorter than the audio", false, 10, -1, 17, 10, false},
        {"mp3 runs to status 50", true, 5, -1, 31, 20, false},
        {"pcm read failure mid-way", false, 20, 8, 13, 8, true},
        // An empty read: the source's sound has ended. Within the last picture
        // (the picture count rounds the source's length up) that is no news.
        {"mp3 ends within the last picture", true, 21, 20, 31, 20, false, 0},
        {"mp3 ends two pictures early", true, 22, 20, 31, 20, true, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        FakeSource source;
        source.pcm = multiToneWithNoise(1764 * 20, 2, 44100);
        source.mp3 = c.mp3;
        source.failAtFrame = c.failAtFrame;
        source.failStatus = c.failStatus;
        EncodeSettings settings;
        settings.frameCount = c.frameCount;
        const EncodeOutcome out = encode(source, settings, dir.file("end.mp2"));
        EXPECT_TRUE(out.ok) << c.name;
        EXPECT_EQ(frameCount(out), c.frames) << c.name;
        ASSERT_FALSE(source.calls.empty());
        EXPECT_EQ(source.calls.back(), c.lastCall) << c.name;
        EXPECT_EQ(out.sawMessage("Could not get audio data at frame"), c.message) << c.name;
        // Progress: one report per chunk, rising, never above 99.
        ASSERT_FALSE(out.progress.empty());
        EXPECT_TRUE(std::is_sorted(out.progress.begin(), out.progress.end())) << c.name;
        EXPECT_GE(out.progress.front(), 0);
        EXPECT_LE(out.progress.back(), 99);
    }
}

TEST(AudioInput, ChunksCoveringSeveralFramesMoveTheCounter) {
    TempDir dir;
    FakeSource source;
    source.pcm = multiToneWithNoise(1764 * 6, 2, 44100);
    source.framesCovered = 2;
    EncodeSettings settings;
    settings.frameCount = 12;
    const EncodeOutcome out = encode(source, settings, dir.file("covered.mp2"));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(source.calls, (std::vector<int32_t>{0, 2, 4, 6, 8, 10, 12}));
    EXPECT_FALSE(out.sawMessage("Could not get audio data"));
}

TEST(AudioInput, NoAudioAtAllFailsTheStage) {
    TempDir dir;
    FakeSource source;
    source.failAtFrame = 0;
    EncodeSettings settings;
    settings.frameCount = 10;
    const EncodeOutcome out = encode(source, settings, dir.file("none.mp2"));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.sawMessage("Could not get audio data at frame 0, error code 4."));
}

}  // namespace
}  // namespace kavelo::test::audio
