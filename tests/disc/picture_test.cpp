// The disc's picture and sound from everyday sources: a 640x480 4:3 XviD-like
// clip with MP3 sound and a 1280x720 16:9 H.264 clip with 5.1 AC-3 sound
// become each disc at its full size, with the display aspect, the disc's sound
// rate, and the approval of vcdimager and dvdauthor.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "disc_support.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

struct Source {
    const char* size;
    std::vector<std::string> codecs;
};

const Source kVga = {"640x480", {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-ac", "2"}};
const Source kHd = {"1280x720",
                    {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3", "-ac", "6"}};

struct PictureCase {
    const Source* source;
    const char* preset;
    const char* tv;
    int width, height;
    const char* aspect;  // as ffprobe reports it; empty: not checked (MPEG-1 pel aspect)
    int sampleRate;
};

std::string makeSource(const TempDir& dir, const Source& s) {
    const std::string clip = dir.file("source.avi");
    std::vector<std::string> args = {
        "-f", "lavfi", "-i", std::string("testsrc=size=") + s.size + ":rate=25",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
        "-t", "1"};
    args.insert(args.end(), s.codecs.begin(), s.codecs.end());
    args.push_back(clip);
    return makeWithFfmpeg(args) ? clip : "";
}

// Apart from vcdimager's note on padding the 2304-byte audio sectors, no warning.
void expectDiscToolAccepts(const PictureCase& c, const TempDir& dir, const std::string& out) {
    const std::string preset = c.preset;
    if (preset == "dvd") {
        CommandResult r = runCommand({"dvdauthor", "-o", dir.file("dvd"), "-t", out});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("WARN"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ERR"), std::string::npos) << r.output;
        return;
    }
    CommandResult r = runCommand({"vcdimager", "-t", preset == "vcd" ? "vcd2" : "svcd", "-c",
                                  dir.file("image.cue"), "-b", dir.file("image.bin"), out});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("WARN") == std::string::npos && line.find("rror") == std::string::npos)
            continue;
        const bool padding = line.find("padded on the fly") != std::string::npos ||
                             line.find("autopadding") != std::string::npos;
        // A one-second test clip is shorter than a real disc track may be.
        const bool tinyClip = line.find("shorter than 75 sectors") != std::string::npos;
        EXPECT_TRUE(padding || tinyClip) << line;
    }
}

class DiscPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(DiscPicture, SourceBecomesTheDiscsPictureAndSound) {
    const PictureCase c = GetParam();
    TempDir dir;
    const std::string clip = makeSource(dir, *c.source), out = dir.file("disc.mpg");
    ASSERT_FALSE(clip.empty());
    CommandResult run = convert(c.preset, c.tv, clip, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(probeValue(out, "v", "width,height"),
              std::to_string(c.width) + "," + std::to_string(c.height));
    if (*c.aspect) {
        EXPECT_EQ(probeValue(out, "v", "display_aspect_ratio"), c.aspect);
    }
    EXPECT_EQ(probeValue(out, "a", "codec_name,sample_rate"),
              "mp2," + std::to_string(c.sampleRate));
    expectDiscToolAccepts(c, dir, out);
}

INSTANTIATE_TEST_SUITE_P(EverydaySources, DiscPicture,
                         testing::Values(PictureCase{&kVga, "dvd", "pal", 720, 576, "4:3", 48000},
                                         PictureCase{&kVga, "dvd", "ntsc", 720, 480, "4:3", 48000},
                                         PictureCase{&kHd, "dvd", "pal", 720, 576, "16:9", 48000},
                                         PictureCase{&kHd, "dvd", "ntsc", 720, 480, "16:9", 48000},
                                         PictureCase{&kVga, "vcd", "pal", 352, 288, "", 44100},
                                         PictureCase{&kHd, "vcd", "ntsc", 352, 240, "", 44100},
                                         PictureCase{&kVga, "svcd", "ntsc", 480, 480, "4:3", 44100},
                                         PictureCase{&kHd, "svcd", "pal", 480, 576, "4:3", 44100}),
                         [](const auto& info) {
                             return std::string(info.param.source->size) + "_" + info.param.preset +
                                    "_" + info.param.tv;
                         });

// A 16:9 source on a 4:3 VideoCD: black bars above and below, the picture
// centred between them and as sharp as ffmpeg's own scaling of the source.
TEST(DiscPicture, LetterBoxIsBlackCentredAndFaithful) {
    TempDir dir;
    const std::string clip = dir.file("wide.avi"), out = dir.file("wide.mpg");
    ASSERT_TRUE(makeWithFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "0.6",
                                "-c:v", "mjpeg", "-q:v", "2", clip}));
    CommandResult run = convert("vcd", "pal", clip, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // 352x288 at 4:3 shows 16:9 in 352 x 216 lines: bars of 36 lines.
    const int width = 352, height = 288, active = 216, bar = (height - active) / 2;
    std::vector<uint8_t> picture = lumaFrame(out, 5, width, height);
    ASSERT_EQ(picture.size(), size_t(width * height));
    auto rowsMean = [&](int from, int to) {
        double sum = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < width; ++x) sum += picture[size_t(y * width + x)];
        return sum / ((to - from) * width);
    };
    // Black (Y 16) reads as 0 in ffmpeg's full-range grey. The bars' inner rows
    // are far enough from the picture for the chroma filter and the DCT.
    EXPECT_NEAR(rowsMean(0, bar - 4), 0, 1.5);
    EXPECT_NEAR(rowsMean(height - bar + 4, height), 0, 1.5);
    EXPECT_GT(rowsMean(bar + 4, height - bar - 4), 40);  // the picture itself is not black
    std::vector<uint8_t> ours(picture.begin() + bar * width,
                              picture.begin() + (bar + active) * width);
    std::vector<uint8_t> reference = lumaFrame(clip, 5, width, active);
    EXPECT_GE(psnr(ours, reference), 35.0);
}

}  // namespace
}  // namespace kavelo::test
