// Stream scans over small hand-built elementary streams: unit boundaries,
// lengths, flags, time stamps and the SuperVCD insertion points.
#include "mux/stream_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "job/encoding_run.h"
#include "mux/stream_units.h"
#include "temp_dir.h"

namespace morvane {
namespace {

using kavelo::test::TempDir;
using kavelo::test::writeFile;

// Writes short video and audio streams bit by bit, runs the scanners on them from temporary files
// and compares the unit records left on disk with expected values. The video tests call b.size()
// between builder calls, so an expected length is the difference of two such positions and follows
// the builders when they change. Settings live in the global encodingRun(), so the scan helpers
// reset them before each scan; otherwise one test's mux type would leak into the next. Times are
// in 27 MHz ticks.
constexpr double T = 1080000;  // one frame at 25 Hz, in ticks

// Packs values most significant bit first, as MPEG headers are laid out: put(8, 4) appends 1000.
// cur_ and fill_ hold the unfinished byte and bytes_ the finished ones, so size() and str() pad
// with zero bits before they answer.
class Bits {
public:
    Bits& put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            cur_ = static_cast<uint8_t>((cur_ << 1) | ((v >> i) & 1));
            if (++fill_ == 8) flush();
        }
        return *this;
    }
    Bits& code(uint8_t c) { return align().put(0x000001, 24).put(c, 8); }
    // The default 0xAA cannot form the 00 00 01 prefix, so slice data is not mistaken for a start
    // code.
    Bits& fill(int bytes, uint8_t v = 0xAA) {
        align();
        bytes_.append(bytes, static_cast<char>(v));
        return *this;
    }
    Bits& align() {
        while (fill_) put(0, 1);
        return *this;
    }
    size_t size() {
        align();
        return bytes_.size();
    }
    std::string str() {
        align();
        return bytes_;
    }

private:
    void flush() {
        bytes_.push_back(static_cast<char>(cur_));
        cur_ = 0;
        fill_ = 0;
    }
    std::string bytes_;
    uint8_t cur_ = 0;
    int fill_ = 0;
};

// 352x288, 25 Hz, 1150 kbit/s: 12 bytes with the start code.
void sequenceHeader(Bits& b) {
    // The fields add up to 64 bits, 8 bytes after the 4-byte start code. The rate counts units of
    // 400 bit/s: 2875 * 400 = 1150000.
    b.code(0xB3)
        .put(352, 12)
        .put(288, 12)
        .put(8, 4)
        .put(3, 4)
        .put(2875, 18)
        .put(1, 1)
        .put(20, 10)
        .put(1, 1)
        .put(0, 2);
}
void sequenceExtension(Bits& b) {
    b.code(0xB5).put(1, 4).put(0x48, 8).put(1, 2).put(1, 2).fill(5, 0x01);
}
void gop(Bits& b) { b.code(0xB8).put(0, 25).put(1, 1).put(0, 6); }
void picture(Bits& b, uint32_t tref, uint32_t type) {
    b.code(0x00).put(tref, 10).put(type, 3).put(0xFFFF, 16).put(0, 3);
}
// structure is 1 for a top field, 2 for a bottom field and 3 for a whole frame; rff is
// repeat_first_field.
void codingExtension(Bits& b, uint32_t structure, uint32_t rff = 0) {
    b.code(0xB5)
        .put(8, 4)
        .put(0xFFFF, 16)
        .put(0, 2)
        .put(structure, 2)
        .put(0, 6)
        .put(rff, 1)
        .put(0, 9);
}
void slice(Bits& b, int bytes = 40) { b.code(0x01).fill(bytes); }

struct ScanResult {
    bool ok = false;
    VideoStreamInfo info;
    std::vector<VideoUnit> units;
    double firstPts = 0;
};

ScanResult scanVideo(const std::string& bytes, int32_t muxType = 0, int32_t scanOffsets = 0) {
    TempDir dir;
    encodingRun().params = SettingsRecord{};
    encodingRun().params.muxType = muxType;
    encodingRun().params.svcdScanOffsets = scanOffsets;
    writeFile(dir.file("v.m2v"), bytes);
    ScanResult r;
    uint32_t count = 0;
    const std::string units = dir.file("units");
    r.ok = ScanVideoStream(dir.file("v.m2v").c_str(), units.c_str(), r.info, r.firstPts, count,
                           static_cast<double>(bytes.size()));
    if (!r.ok) return r;
    FILE* f = std::fopen(units.c_str(), "rb");
    VideoUnit u;
    while (f && readVideoUnit(f, u)) r.units.push_back(u);
    if (f) std::fclose(f);
    // count comes from the scanner and r.units from its file, so this catches a unit that was
    // counted but cannot be read back.
    EXPECT_EQ(r.units.size(), count);
    return r;
}

TEST(VideoScan, UnitsOfAnMpeg1SequenceEndingWithEndCode) {
    Bits b;
    sequenceHeader(b);
    gop(b);
    const size_t i = b.size();
    picture(b, 0, 1), slice(b);
    const size_t p = b.size();
    picture(b, 2, 2), slice(b);
    const size_t bp = b.size();
    picture(b, 1, 3), slice(b);
    b.code(0xB7);
    const std::string s = b.str();
    ScanResult r = scanVideo(s);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_EQ(r.units[0].length, p);
    EXPECT_EQ(r.units[0].headerBytes, i);
    EXPECT_EQ(r.units[0].flags, kUnitHasSequenceHeader | kUnitHasGop);
    EXPECT_EQ(r.units[1].length, bp - p);
    EXPECT_EQ(r.units[2].length, s.size() - bp);  // the end code counts into the last picture
    EXPECT_EQ(r.units[1].flags, 0);
    // Units are in decoding order, I P B, with temporal references 0, 2, 1. Decoding times rise by
    // one frame per unit, while a presentation time is (reference + 1) * T: the P picture gets 3 *
    // T and is shown after the B picture. Without that extra frame the B picture would be due at
    // T, before it is decoded at 2 * T.
    const double dts[3] = {0, T, 2 * T}, pts[3] = {T, 3 * T, 2 * T};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(toTicks(r.units[k].dts), dts[k]) << k;
        EXPECT_EQ(toTicks(r.units[k].pts), pts[k]) << k;
    }
    EXPECT_EQ(r.firstPts, T);
    EXPECT_EQ(r.info.pictures, 3u);
    EXPECT_EQ(r.info.sequenceEnds, 1u);
    EXPECT_EQ(r.info.horizontalSize, 352u);
    EXPECT_EQ(r.info.bitRate, 2875u);
    EXPECT_EQ(r.info.sequenceHeaderLength, 12u);
    EXPECT_EQ(toTicks(r.info.latestPts), 3 * T);
}

TEST(VideoScan, GopWithoutSequenceHeaderOpensTheUnit) {
    Bits b;
    sequenceHeader(b);
    gop(b);
    picture(b, 0, 1), slice(b);
    picture(b, 1, 2), slice(b);
    const size_t g = b.size();
    gop(b);
    picture(b, 1, 1), slice(b);  // second GOP: displayed one picture later
    const size_t p = b.size();
    picture(b, 0, 3), slice(b);
    const std::string s = b.str();  // no end code: the last picture still counts
    ScanResult r = scanVideo(s);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.units.size(), 4u);
    EXPECT_EQ(r.units[2].flags, kUnitHasGop);
    // The unit starts at the GOP header, so that header's 8 bytes are all that precede the
    // picture.
    EXPECT_EQ(r.units[2].headerBytes, 8u);
    EXPECT_EQ(r.units[2].length, p - g);
    EXPECT_EQ(r.units[2].gopPresentationOffset, static_cast<uint32_t>(T));
    EXPECT_EQ(r.units[3].length, s.size() - p);
    EXPECT_EQ(r.info.gops, 2u);
}

TEST(VideoScan, FieldPicturesFormOneUnit) {
    Bits b;
    sequenceHeader(b);
    sequenceExtension(b);
    gop(b);
    // Two field pictures with the same temporal reference make up one frame, so the four picture
    // headers here yield two units, and info.pictures counts 2.
    picture(b, 0, 1), codingExtension(b, 1), slice(b);
    picture(b, 0, 2), codingExtension(b, 2), slice(b);
    const size_t second = b.size();
    picture(b, 1, 2), codingExtension(b, 1), slice(b);
    picture(b, 1, 2), codingExtension(b, 2), slice(b);
    b.code(0xB7);
    const std::string s = b.str();
    ScanResult r = scanVideo(s, 2);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0].length, second);
    EXPECT_EQ(r.units[1].length, s.size() - second);
    EXPECT_EQ(r.info.pictures, 2u);
}

TEST(VideoScan, Mpeg2PictureWithoutCodingExtensionFails) {
    Bits b;
    sequenceHeader(b);
    sequenceExtension(b);
    gop(b);
    // The slice follows the picture header directly. That passes in the MPEG-1 tests, but here the
    // sequence extension has made the stream MPEG-2.
    picture(b, 0, 1), slice(b);
    EXPECT_FALSE(scanVideo(b.str(), 2).ok);
}

TEST(VideoScan, ScanInformationInsertionPoints) {
    Bits b;
    sequenceHeader(b);
    sequenceExtension(b);
    gop(b);
    picture(b, 0, 1), codingExtension(b, 3);
    const size_t sliceAt = b.size();
    slice(b);
    const size_t second = b.size();
    picture(b, 1, 2), codingExtension(b, 3), slice(b);
    const size_t third = b.size();
    gop(b);
    picture(b, 0, 1), codingExtension(b, 3);
    b.code(0xB2).put(0x100E, 16).fill(12, 0x80);  // block already present
    slice(b);
    b.code(0xB7);
    ScanResult r = scanVideo(b.str(), 3, 1);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_EQ(r.units[0].scanInsertOffset, sliceAt);
    // The length already includes the block still to be inserted: 92 bytes in the file plus 18
    // give 110. The 18 are a 4-byte start code, 2 bytes and 12 more, as in the block built above.
    EXPECT_EQ(r.units[0].length, second + 18);
    // An offset of 0 means nothing is to be inserted: this is a P picture without a GOP header,
    // and the next unit already carries its block.
    EXPECT_EQ(r.units[1].scanInsertOffset, 0);
    EXPECT_EQ(r.units[2].scanInsertOffset, 0);
    EXPECT_EQ(r.units[2].length, b.size() - third);
}

TEST(VideoScan, PulldownDetection) {
    Bits b;
    sequenceHeader(b);
    sequenceExtension(b);
    gop(b);
    picture(b, 0, 1), codingExtension(b, 3, 1), slice(b);
    picture(b, 1, 2), codingExtension(b, 3, 0), slice(b);
    b.code(0xB7);
    encodingRun().params.pulldownMode = 3;
    TempDir dir;
    writeFile(dir.file("v"), b.str());
    VideoStreamInfo info;
    double first;
    uint32_t count;
    encodingRun().params = SettingsRecord{};
    encodingRun().params.muxType = 2;
    // scanVideo() resets the settings and has no parameter for the pulldown mode, so this test
    // fills them in and calls the scanner itself.
    encodingRun().params.pulldownMode = 3;
    ASSERT_TRUE(ScanVideoStream(dir.file("v").c_str(), dir.file("u").c_str(), info, first, count,
                                static_cast<double>(b.size())));
    EXPECT_EQ(info.detectedPulldown, 2u);  // repeat_first_field on temporal_reference 0
}

struct AudioScan {
    bool ok = false;
    AudioStreamInfo info;
    std::vector<AudioUnit> units;
};

AudioScan scanAudio(const std::string& bytes, double firstPts) {
    TempDir dir;
    encodingRun().params = SettingsRecord{};
    writeFile(dir.file("a"), bytes);
    AudioScan r;
    uint32_t count = 0;
    r.ok = ScanAudioStream(dir.file("a").c_str(), dir.file("u").c_str(), r.info, firstPts, count,
                           static_cast<double>(bytes.size()));
    FILE* f = std::fopen(dir.file("u").c_str(), "rb");
    AudioUnit u;
    while (r.ok && f && readAudioUnit(f, u)) r.units.push_back(u);
    if (f) std::fclose(f);
    return r;
}

// The first two bytes are the sync word with MPEG-1, Layer II and no CRC. byte2 holds the bit rate
// index in its top four bits, then two bits of sampling frequency and the padding bit. length
// includes the 4 header bytes and must not be less, or the unsigned subtraction wraps.
std::string mpegFrame(uint8_t byte2, size_t length) {
    std::string f("\xFF\xFD", 2);
    f.push_back(static_cast<char>(byte2));
    f.push_back('\x00');
    f.append(length - 4, '\x00');
    return f;
}

TEST(AudioScan, MpegFramesThenTrailingGarbage) {
    // Layer II, 192 kbit/s, 48 kHz: 576-byte frames of 1152 samples.
    std::string s;
    for (int i = 0; i < 3; ++i) s += mpegFrame(0xA4, 576);
    s += "trailing garbage";
    for (double first : {0.0, 4050000.0}) {  // MPEG-1 formats keep 90 kHz steps
        AudioScan r = scanAudio(s, first);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.units.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.units[i].length, 576u);
            EXPECT_EQ(toTicks(r.units[i].pts), first + i * 648000.0);
        }
        // Garbage after the last frame ends the scan without failing it, and its bytes are left
        // out of the stream length.
        EXPECT_EQ(r.info.streamLength, 3 * 576);
    }
}

TEST(AudioScan, PaddedFramesAt44100) {
    // 128 kbit/s at 44.1 kHz: 417 bytes, 418 with the padding bit.
    std::string s = mpegFrame(0x80, 417) + mpegFrame(0x82, 418) + mpegFrame(0x80, 417);
    // 144 * 128000 / 44100 is 417.96, cut to 417. 0x82 differs from 0x80 in the padding bit alone,
    // which adds one byte.
    AudioScan r = scanAudio(s, 0);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_EQ(r.units[1].length, 418u);
    EXPECT_EQ(r.info.framesPadded, 1u);
    EXPECT_EQ(r.info.framesUnpadded, 2u);
}

TEST(AudioScan, Ac3AfterNonSyncBytes) {
    // 192 kbit/s at 48 kHz: 768-byte frames of 1536 samples.
    std::string frame("\x0B\x77\x00\x00\x14", 5);
    frame.append(768 - 5, '\x22');
    std::string s = "\x12\x34\x56" + frame + frame;
    AudioScan r = scanAudio(s, 0);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.units.size(), 2u);
    // Layer 0 stands for AC-3, and bitrateIndex then holds the rate in kbit/s instead of a table
    // index.
    EXPECT_EQ(r.info.layer, 0u);
    EXPECT_EQ(r.info.bitrateIndex, 192u);
    EXPECT_EQ(r.units[0].length, 768u);
    EXPECT_EQ(toTicks(r.units[1].pts), 864000.0);
}

TEST(AudioScan, RejectsWhatItCannotTime) {
    // Layer III, free format and reserved frequencies have no usable frame length.
    for (uint8_t b1 : {0xFB, 0xFD}) {
        std::string s("\xFF", 1);
        s.push_back(static_cast<char>(b1));
        // 0xFB is Layer III with an ordinary rate and frequency; 0xFD is the accepted Layer II but
        // in free format, so each round has a single reason to fail.
        s.push_back(static_cast<char>(b1 == 0xFB ? 0x94 : 0x04));  // index 0 for Layer II
        s.append(600, '\0');
        EXPECT_FALSE(scanAudio(s, 0).ok) << int(b1);
    }
    EXPECT_FALSE(scanAudio(std::string(700, '\x22'), 0).ok);  // neither MPEG nor AC-3
}

TEST(StreamCheck, RejectsWrongAndMissingFiles) {
    TempDir dir;
    // A valid start code, but a GOP's and not a sequence header's. The explicit length keeps the
    // leading zero bytes, where a C string would end.
    writeFile(dir.file("v"), std::string("\x00\x00\x01\xB8 not a sequence", 20));
    writeFile(dir.file("a"), std::string(100, '\x10'));
    StreamSizes sizes;
    StreamFiles files{dir.file("v").c_str(), dir.file("a").c_str(), ""};
    const std::string missing = dir.file("none");
    EXPECT_FALSE(CheckStreamFiles(kVideoStream, files, sizes));
    EXPECT_FALSE(CheckStreamFiles(kAudioStream, files, sizes));
    StreamFiles none{missing.c_str(), missing.c_str(), ""};
    EXPECT_FALSE(CheckStreamFiles(kVideoStream, none, sizes));
}

}  // namespace
}  // namespace morvane
