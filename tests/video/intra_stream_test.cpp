// Intra-only streams of a real picture: an independent decoder (ffmpeg) must
// reproduce the encoder's own reconstruction, and ffprobe must read the
// header fields we wrote.
#include <gtest/gtest.h>

#include <string>

#include "clip_source.h"
#include "job/presets.h"
#include "run_command.h"
#include "temp_dir.h"

namespace morvane {
namespace {

using namespace kavelo::test;

// Codes short clips with intra pictures only, then has ffmpeg decode them and ffprobe read their
// headers. Both tests take the same path: makeClip renders a source, applyPreset fills a settings
// record, individual fields are overridden, and encodeClip writes the stream into a temporary
// directory. The first test compares decoded pictures with the encoder's reconstruction and the
// source, once per parameter set. The second searches the text printed by ffprobe and reads one
// field straight from the bytes. A missing program skips the test instead of failing it.
struct IntraCase {
    const char* name;
    int32_t preset, qScaleType, alternateScan, intraVlcFormat, dcPrecision, quantiser;
};

class IntraOnly : public ::testing::TestWithParam<IntraCase> {};

TEST_P(IntraOnly, FfmpegMatchesOurReconstruction) {
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    const IntraCase& c = GetParam();
    TempDir dir;
    const Clip clip = makeClip(dir.path(), "testsrc2=s=352x288:r=25", 3);
    // makeClip returns an empty clip when ffmpeg fails, so this stops the test before clip.luma is
    // indexed by frame.
    ASSERT_EQ(clip.frames, 3);
    SettingsRecord r{};
    applyPreset(r, c.preset, 1);
    r.N = r.M = 1;
    for (int t = 0; t < 3; ++t) {
        r.qScaleType[t] = c.qScaleType;
        r.alternateScan[t] = c.alternateScan;
    }
    r.intraVlcFormat[0] = c.intraVlcFormat;
    r.intraDcPrecision = c.dcPrecision;
    r.fixedQuantiser = c.quantiser;
    r.constantBitRate = 0;
    r.maxBitRate = 0;
    const std::string stream = dir.file(c.preset >= 2 ? "intra.m2v" : "intra.m1v");
    const EncodeResult result = encodeClip(clip, r, stream);
    ASSERT_TRUE(result.ok);
    std::string log;
    const std::vector<Picture> decoded = decodeStream(stream, 352, 288, &log);
    ASSERT_EQ(decoded.size(), 3u) << log;
    // Any message from the decoder fails the test, even when all three pictures come out.
    EXPECT_EQ(log, "");
    for (int32_t f = 0; f < 3; ++f) {
        const Picture& ours = result.reconstruction.at(f);
        // Decoders may round the inverse transform differently, so a difference of one is accepted
        // and one sample in a hundred may differ by more.
        EXPECT_GE(withinOne(decoded[f].y, ours.y), 0.99) << "frame " << f;
        EXPECT_GE(withinOne(decoded[f].cb, ours.cb), 0.99) << "frame " << f;
        EXPECT_GE(withinOne(decoded[f].cr, ours.cr), 0.99) << "frame " << f;
        // The luma of all frames lies in one array, 352 x 288 = 101376 samples each, so frame 1
        // covers samples 101376 to 202751. This check catches a reconstruction that matches the
        // decoder but not the source.
        EXPECT_GE(psnr(decoded[f].y, std::vector<uint8_t>(clip.luma.begin() + f * 352 * 288,
                                                          clip.luma.begin() + (f + 1) * 352 * 288)),
                  30.0);
    }
}

// The numbers after the preset are scale type, alternate scan, intra VLC format, DC precision and
// quantiser. Quantiser 1 keeps levels large, which brings in escape codes; DC precision 0, 1 and 2
// divide the DC by 8, 4 and 2.
INSTANTIATE_TEST_SUITE_P(
    Streams, IntraOnly,
    ::testing::Values(IntraCase{"Mpeg1", kMpeg1, 0, 0, 0, 0, 4},
                      IntraCase{"Mpeg1FineEscapes", kMpeg1, 0, 0, 0, 0, 1},
                      IntraCase{"Mpeg2Linear", kMpeg2, 0, 0, 0, 1, 4},
                      IntraCase{"Mpeg2NonLinearAltScanVlc1", kMpeg2, 1, 1, 1, 1, 4},
                      IntraCase{"Mpeg2FineDcPrecision2", kMpeg2, 1, 1, 1, 2, 1}),
    [](const ::testing::TestParamInfo<IntraCase>& info) { return info.param.name; });

// With nw=1 ffprobe prints bare key=value lines without section headings, so the callers can
// search for "key=value" as plain text.
std::string probe(const std::string& path) {
    return runCommand(
               {"ffprobe", "-v", "error", "-show_entries",
                "stream=width,height,display_aspect_ratio,r_frame_rate,profile,level,bit_rate:"
                "stream_side_data=max_bitrate,buffer_size",
                "-of", "default=nw=1", path})
        .output;
}

TEST(IntraHeaders, FfprobeReadsTheFields) {
    if (!haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe missing";
    TempDir dir;
    const Clip clip = makeClip(dir.path(), "testsrc2=s=720x576:r=25", 2);
    SettingsRecord r{};
    applyPreset(r, kDvd, 1);
    r.N = r.M = 1;
    const std::string dvd = dir.file("dvd.m2v");
    ASSERT_TRUE(encodeClip(clip, r, dvd).ok);
    const std::string info = probe(dvd);
    EXPECT_NE(info.find("width=720\n"), std::string::npos) << info;
    EXPECT_NE(info.find("height=576\n"), std::string::npos) << info;
    EXPECT_NE(info.find("display_aspect_ratio=4:3"), std::string::npos) << info;
    EXPECT_NE(info.find("r_frame_rate=25/1"), std::string::npos) << info;
    EXPECT_NE(info.find("profile=Main"), std::string::npos) << info;
    EXPECT_NE(info.find("level=8"), std::string::npos) << info;
    EXPECT_NE(info.find("max_bitrate=9800000"), std::string::npos) << info;
    EXPECT_NE(info.find("buffer_size=1835008"), std::string::npos) << info;  // 112 x 16384

    const Clip small = makeClip(dir.path(), "testsrc2=s=352x240:r=30000/1001", 2);
    // The record is reused from the DVD case, so the preset is applied again and N and M are set
    // again after it.
    applyPreset(r, kVideoCd, 0);
    r.N = r.M = 1;
    const std::string vcd = dir.file("vcd.m1v");
    ASSERT_TRUE(encodeClip(small, r, vcd).ok);
    const std::string vcdInfo = probe(vcd);
    EXPECT_NE(vcdInfo.find("width=352\n"), std::string::npos) << vcdInfo;
    EXPECT_NE(vcdInfo.find("height=240\n"), std::string::npos) << vcdInfo;
    EXPECT_NE(vcdInfo.find("r_frame_rate=30000/1001"), std::string::npos) << vcdInfo;
    EXPECT_NE(vcdInfo.find("bit_rate=1150000"), std::string::npos) << vcdInfo;  // 2875 x 400
    // vbv_buffer_size_value: 10 bits after bit_rate_value and the marker bit.
    const std::string bytes = readFile(vcd);
    // The sequence header opens the file, so fixed offsets work: 4 bytes start code, 3 bytes size,
    // 1 byte aspect and frame rate, then the 18-bit rate from byte 8. The casts keep bytes above
    // 127 from being sign-extended into the result.
    EXPECT_EQ(
        ((static_cast<uint8_t>(bytes[10]) & 0x1F) << 5) | (static_cast<uint8_t>(bytes[11]) >> 3),
        20);
}

}  // namespace
}  // namespace morvane
