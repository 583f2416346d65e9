// Header fields against hand-computed layouts: time codes, bit_rate_value and
// the maximum-rate pass over a stream with two sequence headers.
#include "video/headers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bit_capture.h"
#include "job/encoding_run.h"
#include "job/presets.h"
#include "temp_dir.h"
#include "video/encoder_state.h"

namespace morvane {
namespace {

// Checks header values by taking their bits apart, both those returned directly and those written
// to a stream file. The header functions take few arguments and read their input from shared
// objects: encodingRun() holds the settings and the stream file name, videoEncoder() the writer,
// picture size and rate mode. Each test therefore sets up that state before it calls them, or
// values from an earlier test would leak in.
struct TimeCode {
    uint32_t hours, minutes, seconds, pictures, marker, dropFrame;
};

// Bit 24 is the drop-frame flag, followed by hours (19 to 23), minutes (13 to 18), the marker
// (12), seconds (6 to 11) and pictures (0 to 5). The flag is not masked, so a stray bit above it
// also shows as a wrong dropFrame.
TimeCode split(uint32_t t) {
    return {(t >> 19) & 31, (t >> 13) & 63, (t >> 6) & 63, t & 63, (t >> 12) & 1, t >> 24};
}

TEST(Headers, TimeCodes) {
    SettingsRecord& p = encodingRun().params;
    p = SettingsRecord{};
    p.frameRate = 25;
    TimeCode t = split(timeCode(1500));
    EXPECT_EQ(t.hours, 0u);
    EXPECT_EQ(t.minutes, 1u);
    EXPECT_EQ(t.seconds, 0u);
    EXPECT_EQ(t.pictures, 0u);
    EXPECT_EQ(t.marker, 1u);
    EXPECT_EQ(t.dropFrame, 0u);

    p.timeCodeOffset = 90000 + 37;  // one hour, 37 pictures
    // 1500 + 90037 = 91537 pictures, which at 25 per second is 3661 seconds and 12 pictures:
    // 1:01:01 and 12.
    t = split(timeCode(1500));
    EXPECT_EQ(t.hours, 1u);
    EXPECT_EQ(t.minutes, 1u);
    EXPECT_EQ(t.seconds, 1u);
    EXPECT_EQ(t.pictures, 12u);

    // 29.97 frames/s counts 30 pictures per second, without drop frame.
    p.timeCodeOffset = 0;
    p.frameRate = 30000.0 / 1001.0;
    t = split(timeCode(30 * 61 + 29));
    EXPECT_EQ(t.minutes, 1u);
    EXPECT_EQ(t.seconds, 1u);
    EXPECT_EQ(t.pictures, 29u);
    EXPECT_EQ(t.dropFrame, 0u);
}

TEST(Headers, BitRateValueByMode) {
    SettingsRecord& p = encodingRun().params;
    applyPreset(p, kVideoCd, 1);
    // The field counts units of 400 bit/s, so 2875 stands for 1150000 bit/s.
    EXPECT_EQ(bitRateValue(), 2875u);
    applyPreset(p, kMpeg1, 1);
    EXPECT_EQ(bitRateValue(), 0x3FFFFu);
    applyPreset(p, kSuperVcd, 1);
    EXPECT_EQ(bitRateValue(), 5940u);
    applyPreset(p, kMpeg2, 1);
    EXPECT_EQ(bitRateValue(), 0u);  // written by the maximum-rate pass
}

TEST(Headers, MaximumRatePassRewritesEveryBitRateField) {
    kavelo::test::TempDir dir;
    EncodingRun& run = encodingRun();
    applyPreset(run.params, kMpeg2, 1);
    const std::string stream = dir.file("v.m2v");
    std::snprintf(run.videoStreamFileName, sizeof run.videoStreamFileName, "%s", stream.c_str());
    VideoEncoder& e = videoEncoder();
    e = VideoEncoder{};
    e.horizontal_size = 720;
    e.vertical_size = 576;
    e.rateMode = RateMode::kMaximumRateFile;
    e.maxRateFile = std::tmpfile();
    ASSERT_NE(e.maxRateFile, nullptr);
    ASSERT_TRUE(bitstreamOpen(e.writer, stream.c_str()));
    ASSERT_TRUE(putSequenceHeaders());
    putGopHeader(0, true);
    putbits(e.writer, 0x5A, 7);  // something unaligned in between
    ASSERT_TRUE(putSequenceHeaders());
    putSequenceEnd();
    ASSERT_TRUE(bitstreamClose(e.writer));

    // 8000000 / 400 = 20000, expected in both headers below. The writer is closed first so that
    // the whole stream is in the file.
    EXPECT_EQ(maximumRatePass(8000000.0), 0);
    std::fclose(e.maxRateFile);
    e.maxRateFile = nullptr;

    const std::string bytes = kavelo::test::readFile(stream);
    int headers = 0;
    // The explicit length 4 is needed because the start code begins with zero bytes, which would
    // end a C string at once.
    for (size_t at = 0; (at = bytes.find(std::string("\0\0\1\xB3", 4), at)) != std::string::npos;
         ++at) {
        ++headers;
        auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[at + k]); };
        const uint32_t value = (byte(8) << 10) | (byte(9) << 2) | (byte(10) >> 6);
        EXPECT_EQ(value, 20000u);
        EXPECT_EQ(byte(10) & 0x20, 0x20);  // marker bit
        const uint32_t vbv = ((byte(10) & 0x1F) << 5) | (byte(11) >> 3);
        EXPECT_EQ(vbv, 112u);
        // The sequence extension follows; its bit_rate_extension stays 0.
        const size_t ext = bytes.find(std::string("\0\0\1\xB5", 4), at);
        ASSERT_NE(ext, std::string::npos);
        const std::string bits = kavelo::test::toBitString(bytes.substr(ext + 4, 6));
        EXPECT_EQ(bits.substr(0, 4), "0001");
        // The 19 bits skipped are identifier 4, profile and level 8, progressive 1, chroma format
        // 2 and size extensions 4.
        EXPECT_EQ(bits.substr(19, 12), "000000000000");
    }
    EXPECT_EQ(headers, 2);
}

}  // namespace
}  // namespace morvane
