// The audio stage end to end on synthesised PCM: frame sizes and padding,
// header-only frames, silence, the joint-stereo decision, run reset and the
// failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_test_support.h"
#include "job/encoding_run.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "temp_dir.h"

namespace kavelo::test::audio {
namespace {

// Sizes a chunk as 1/25 second, so 48 kHz mono gives 48000 / 25 * 2 = 3840 bytes.
FakeSource stereoSource(int32_t rate, int32_t audioFrames, int32_t channels = 2) {
    FakeSource s;
    s.channels = channels;
    s.pcm = multiToneWithNoise(audioFrames, channels, rate);
    s.chunkBytes = rate / 25 * 2 * channels;
    return s;
}

TEST(EncodeAudio, FrameSizesAndPadding) {
    struct Case {
        int32_t rate;
        std::vector<size_t> lengths;  // the first frames; the last one repeats
        bool fractional;
    };
    // 224 kbit/s at 44.1 kHz is 731.43 bytes per frame, so padding makes three frames in seven 732
    // long: 4 * 731 + 3 * 732 = 5120 bytes, which is 7 * 731.43. The eighth entry begins the next
    // cycle. The other rates divide evenly, into 672 and 1008 bytes.
    const Case cases[] = {
        {48000, {672}, false},
        {44100, {731, 732, 731, 732, 731, 732, 731, 731}, true},
        {32000, {1008}, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        FakeSource source = stereoSource(c.rate, 1152 * 12);
        EncodeSettings settings;
        settings.sampleRate = c.rate;
        const EncodeOutcome out = encode(source, settings, dir.file("sizes.mp2"));
        ASSERT_TRUE(out.ok) << c.rate;
        bool complete = false;
        const std::vector<FrameInfo> frames = parseFrames(out.bytes, &complete);
        EXPECT_TRUE(complete);
        ASSERT_EQ(frames.size(), 12u);
        for (size_t i = 0; i < frames.size(); ++i) {
            const size_t want = c.lengths[std::min(i, c.lengths.size() - 1)];
            // For an even rate the single length holds for all 12 frames; at 44.1 kHz just the
            // eight listed ones are compared.
            if (i < c.lengths.size() || !c.fractional) {
                EXPECT_EQ(frames[i].length, want) << i;
            }
            EXPECT_EQ(frames[i].bitRateIndex, 11);
        }
        EXPECT_EQ(out.sawMessage("Fractional number of slots, padding required."), c.fractional);
        EXPECT_FALSE(out.sawMessage("Sent"));
    }
}

TEST(EncodeAudio, BitRateIndexZeroWritesHeaderOnlyFrames) {
    // 48 kHz stereo, table of 8 subbands: 32 header bits + 2 x 26 allocation
    // bits = 84, filled to 88; with CRC 100, filled to 104.
    TempDir dir;
    for (int32_t crc : {0, 1}) {
        FakeSource source = stereoSource(48000, 1152 * 3);
        EncodeSettings settings;
        settings.sampleRate = 48000;
        settings.bitRateIndex = 0;
        settings.errorProtection = crc;
        const EncodeOutcome out = encode(source, settings, dir.file("free.mp2"));
        ASSERT_TRUE(out.ok);
        // 84 bits need 11 bytes; the 16-bit CRC raises that to 100 bits and 13 bytes. Frames are
        // located by this fixed size, since parseFrames rejects bit rate index 0.
        const size_t frameBytes = crc ? 13 : 11;
        ASSERT_EQ(out.bytes.size(), 3 * frameBytes);
        for (size_t f = 0; f < 3; ++f) {
            const uint8_t* b = out.bytes.data() + f * frameBytes;
            EXPECT_EQ(b[0], 0xFF);
            // The last bit of the second byte is 0 when a CRC follows the header.
            EXPECT_EQ(b[1], crc ? 0xFC : 0xFD);
            EXPECT_EQ(b[2], 0x04);  // index 0, 48 kHz, no padding
            EXPECT_EQ(b[3], 0x00);
            // Starts past the two CRC bytes, which need not be zero.
            EXPECT_TRUE(
                std::all_of(b + 4 + 2 * crc, b + frameBytes, [](uint8_t v) { return v == 0; }));
        }
        EXPECT_TRUE(out.sawMessage(crc ? "Sent 100 bits = 12 slots plus 4"
                                       : "Sent 84 bits = 10 slots plus 4"));
    }
}

// With nothing allocated there are no selection codes, scale factors or samples to send, so each
// byte after the four header bytes is zero. The check relies on the CRC being off, as it is in the
// default settings.
TEST(EncodeAudio, SilenceAllocatesNothing) {
    TempDir dir;
    FakeSource source;
    source.pcm.assign(1152 * 2 * 4, 0);
    const EncodeOutcome out = encode(source, EncodeSettings{}, dir.file("silence.mp2"));
    ASSERT_TRUE(out.ok);
    const std::vector<FrameInfo> frames = parseFrames(out.bytes, nullptr);
    ASSERT_EQ(frames.size(), 4u);
    for (const FrameInfo& f : frames)
        EXPECT_TRUE(std::all_of(out.bytes.begin() + long(f.offset) + 4,
                                out.bytes.begin() + long(f.offset + f.length),
                                [](uint8_t v) { return v == 0; }));
}

// Mode 1 leaves the choice to the encoder, and each frame header tells what it chose: 0 for full
// stereo, 1 for joint.
TEST(EncodeAudio, JointStereoUsesStereoWhenItFitsAndJointWhenNot) {
    TempDir dir;
    // Two quiet tones at 224 kbit/s fit in full stereo.
    FakeSource easy;
    for (int i = 0; i < 1152 * 8; ++i) {
        const double v = 0.1 * std::sin(2 * M_PI * 440 * i / 44100) +
                         0.05 * std::sin(2 * M_PI * 1000 * i / 44100);
        easy.pcm.push_back(int16_t(v * 32767));
        easy.pcm.push_back(int16_t(v * 32767));
    }
    EncodeSettings settings;
    settings.mode = 1;
    EncodeOutcome out = encode(easy, settings, dir.file("js.mp2"));
    ASSERT_TRUE(out.ok);
    for (const FrameInfo& f : parseFrames(out.bytes, nullptr)) {
        EXPECT_EQ(f.mode, 0);
        EXPECT_EQ(f.modeExtension, 0);
    }
    // 64 kbit/s with busy, different channels must go joint.
    FakeSource hard = stereoSource(44100, 1152 * 8);
    // Index 4 is 64 kbit/s in Layer II; the mode is still 1 from above.
    settings.bitRateIndex = 4;
    out = encode(hard, settings, dir.file("js.mp2"));
    ASSERT_TRUE(out.ok);
    bool complete = false;
    const std::vector<FrameInfo> frames = parseFrames(out.bytes, &complete);
    EXPECT_TRUE(complete);
    // One joint frame is enough, because the stream may mix both modes. A full-stereo frame must
    // still leave the extension bits at 0.
    EXPECT_TRUE(
        std::any_of(frames.begin(), frames.end(), [](const FrameInfo& f) { return f.mode == 1; }));
    for (const FrameInfo& f : frames)
        if (f.mode == 0) {
            EXPECT_EQ(f.modeExtension, 0);
        }
}

// Filter history or model state left over from the first run could change the second, so the two
// files must match byte for byte. The source needs no reset, because fakeReadAudio works from the
// frame number.
TEST(EncodeAudio, SecondRunCodesLikeTheFirst) {
    TempDir dir;
    for (int32_t model : {1, 2}) {
        FakeSource source = stereoSource(44100, 1152 * 6);
        EncodeSettings settings;
        settings.model = model;
        const EncodeOutcome first = encode(source, settings, dir.file("a.mp2"));
        const EncodeOutcome second = encode(source, settings, dir.file("b.mp2"));
        ASSERT_TRUE(first.ok && second.ok);
        EXPECT_EQ(first.bytes, second.bytes) << "model " << model;
    }
}

// Each case breaks one thing and expects ok to be false plus a message naming the cause. The
// cancelled run has no message to check, hence its null entry.
TEST(EncodeAudio, Failures) {
    struct Case {
        const char* name;
        int32_t rate;
        std::string path;
        int32_t chunkBytes;
        bool cancel;
        const char* message;
    };
    TempDir dir;
    const Case cases[] = {
        {"rate", 22050, dir.file("r.mp2"), 7056, false, "Unknown audio sampling rate"},
        {"folder", 44100, dir.file("missing/x.mp2"), 7056, false, "Unable to open file"},
        {"full", 44100, "/dev/full", 7056, false, "Could not write to file /dev/full"},
        {"chunk", 44100, dir.file("c.mp2"), 200000, false,
         "Returned buffer size is greater than temporary audio buffer size."},
        {"cancel", 44100, dir.file("k.mp2"), 7056, true, nullptr},
    };
    for (const Case& c : cases) {
        // 1152 * 400 stereo samples are 1843200 bytes, so the oversized case really gets its
        // 200000-byte chunk; fakeReadAudio would cut the chunk of a shorter source. The rate case
        // changes the setting alone, not this PCM.
        FakeSource source = stereoSource(44100, 1152 * 400);
        source.chunkBytes = c.chunkBytes;
        EncodeSettings settings;
        settings.sampleRate = c.rate;
        settings.cancel = c.cancel;
        const EncodeOutcome out = encode(source, settings, c.path);
        EXPECT_FALSE(out.ok) << c.name;
        if (c.message) {
            EXPECT_TRUE(out.sawMessage(c.message)) << c.name;
        }
    }
}

// Goes through runEncoding instead of encode(), so the parameters come from the job state and the
// record, and the source has to be installed by hand before the run.
TEST(EncodeAudio, MonoDvdJobCodesAtIndex10) {
    using namespace morvane;
    TempDir dir;
    FakeSource source = stereoSource(48000, 1152 * 5, 1);
    installFakeSource(source);
    // The final 0 asks for mono, matching the `mode != 3` that encode() passes in the same place.
    applyPreset(jobState().settings, kDvd, 1, 0);
    RunRecord record{};
    record.jobInfo.audioPresent = 1;
    record.jobInfo.sampleRate = 48000;
    record.jobInfo.bitsPerSample = 16;
    record.jobInfo.stereo = 0;
    // The last frame is included: frames 0 to 2 give 3 * 1920 = 5760 samples, exactly five frames
    // of 1152.
    record.lastFrame = 2;  // three chunks of 1920 samples
    std::snprintf(record.outputName, sizeof record.outputName, "%s", dir.file("dvd.mpg").c_str());
    EXPECT_EQ(runEncoding(fakeCallTable(), &record), kRunSucceeded);
    const std::string bytes = readFile(dir.file("dvd.mpg"));
    const std::vector<FrameInfo> frames =
        parseFrames(std::vector<uint8_t>(bytes.begin(), bytes.end()), nullptr);
    // parseFrames starts at byte 0, so a non-empty result also shows that the file opens with an
    // audio frame header.
    ASSERT_FALSE(frames.empty());
    for (const FrameInfo& f : frames) {
        EXPECT_EQ(f.bitRateIndex, 10);
        EXPECT_EQ(f.mode, 3);
        EXPECT_EQ(f.length, 576u);  // 192 kbit/s at 48 kHz
        EXPECT_EQ(f.protection, 1);
    }
}

}  // namespace
}  // namespace kavelo::test::audio
