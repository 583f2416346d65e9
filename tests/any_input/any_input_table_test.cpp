// Files of the kinds people have, made with ffmpeg, to DVD PAL, DVD NTSC,
// VideoCD PAL and SuperVCD NTSC: the disc tool accepts each, the video lasts
// the source's display time within one output frame, the display aspect and
// the sound rate are the disc's, and the field order we flag is the one
// ffmpeg's idet filter finds in our decoded pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media_checks.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

struct Kind {
    const char* name;
    const char* file;
    std::vector<std::string> make;  // ffmpeg arguments before the output name
    double seconds;                 // display duration
    bool wide;                      // 16:9 on DVD
    bool turned = false;            // flagged "rotate 90" afterwards
    bool film = false;              // 23.976 progressive: NTSC discs keep its pictures (pulldown)
};

// testsrc, not testsrc2: the latter's noise squares vary from line to line,
// which idet takes for combing in a clean progressive picture. The DV clip is
// the exception: deinterlaced to VideoCD, testsrc's slow scroll is too little
// motion for idet, which then reads the scaled fields as bottom first.
const std::string kPan51 = "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0";

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all{
        {"PhoneMp4", "phone.mp4",
         {"-f", "lavfi", "-i", "testsrc=s=640x360:r=30:d=2,setpts='PTS+0.004*sin(N)/TB'", "-f",
          "lavfi", "-i", "sine=f=440:r=44100:d=2", "-c:v", "libx264", "-preset", "ultrafast",
          "-c:a", "aac", "-fps_mode", "vfr"},
         2.0, false, true},
        {"EditListMov", "edit.mov",
         {"-f", "lavfi", "-i", "testsrc=s=640x360:r=24000/1001:d=2", "-f", "lavfi", "-i",
          "sine=f=440:r=48000:d=2", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-c:a",
          "aac"},
         2.002, true, false, true},
        {"Vp9OpusMkv", "vp9.mkv",
         {"-f", "lavfi", "-i", "testsrc=s=480x270:r=25:d=2", "-f", "lavfi", "-i",
          "sine=f=440:r=48000:d=2", "-filter_complex", "[1]" + kPan51 + "[a]", "-map", "0", "-map",
          "[a]", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a",
          "libopus"},
         2.0, true},
        {"Vp8VorbisWebm", "vp8.webm",
         {"-f", "lavfi", "-i", "testsrc=s=480x270:r=30:d=2", "-f", "lavfi", "-i",
          "sine=f=440:r=44100:d=2", "-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8",
          "-c:a", "libvorbis"},
         2.0, true},
        {"Interlaced1080Ts", "hd.ts",
         {"-f", "lavfi", "-i", "testsrc=s=1920x1080:r=50:d=2,interlace=scan=tff,setfield=tff", "-f", "lavfi",
          "-i", "sine=f=440:r=48000:d=2", "-filter_complex", "[1]" + kPan51 + "[a]", "-map", "0",
          "-map", "[a]", "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-b:v", "8M", "-c:a",
          "ac3"},
         2.0, true},
        {"Wmv", "clip.wmv",
         {"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=2", "-f", "lavfi", "-i",
          "sine=f=440:r=44100:d=2", "-c:v", "wmv2", "-c:a", "wmav2"},
         2.0, false},
        {"BottomFirstDvAvi", "dv.avi",
         {"-f", "lavfi", "-i", "testsrc2=s=720x576:r=50:d=2,interlace=scan=bff", "-f", "lavfi",
          "-i", "sine=f=440:r=48000:d=2", "-c:v", "dvvideo", "-c:a", "pcm_s16le"},
         2.0, false},
        {"AnamorphicHdvMkv", "hdv.mkv",
         {"-f", "lavfi", "-i", "testsrc=s=1440x1080:r=25:d=2", "-f", "lavfi", "-i",
          "sine=f=440:r=48000:d=2", "-c:v", "libx264", "-preset", "ultrafast", "-aspect", "16:9",
          "-c:a", "aac"},
         2.0, true},
        {"LateSoundMkv", "late.mkv",
         {"-f", "lavfi", "-i", "testsrc=s=480x270:r=25:d=2", "-itsoffset", "0.5", "-f", "lavfi",
          "-i", "sine=f=440:r=48000:d=1.5", "-map", "0", "-map", "1", "-c:v", "libx264", "-preset",
          "ultrafast", "-c:a", "libvorbis"},
         2.0, true},
    };
    return all;
}

struct Disc {
    const char* preset;
    const char* tv;
    double rate;
    int sampleRate;
};

const Disc kDiscs[] = {{"dvd", "pal", 25, 48000},
                       {"dvd", "ntsc", 30000.0 / 1001, 48000},
                       {"vcd", "pal", 25, 44100},
                       {"svcd", "ntsc", 30000.0 / 1001, 44100}};

class AnyInputTable : public testing::TestWithParam<std::tuple<size_t, size_t>> {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempDir>();
        for (const Kind& k : kinds()) {
            std::vector<std::string> args = k.make;
            const std::string file = folder_->file(k.file), plain = folder_->file("plain.mp4");
            args.push_back(k.turned ? plain : file);
            std::string why;
            bool ok = makeClip(args, &why);
            if (ok && k.turned)  // this ffmpeg writes the display matrix only when copying
                ok = makeClip({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", file}, &why);
            made_.push_back(ok ? "" : why);
        }
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static std::unique_ptr<TempDir> folder_;
    static std::vector<std::string> made_;  // per kind: empty, or why it could not be made
};

std::unique_ptr<TempDir> AnyInputTable::folder_;
std::vector<std::string> AnyInputTable::made_;

// A 16:9 picture: DVD codes it 16:9; VideoCD and SuperVCD letterbox it in 4:3.
std::string expectedAspect(const Kind& k, const Disc& d) {
    if (std::string(d.preset) == "vcd") return "";  // MPEG-1 has no display aspect of its own
    return std::string(d.preset) == "dvd" && k.wide ? "16:9" : "4:3";
}

TEST_P(AnyInputTable, DiscToolAcceptsWithTheSourcesTimeAspectRateAndFields) {
    const Kind& k = kinds()[std::get<0>(GetParam())];
    const Disc& d = kDiscs[std::get<1>(GetParam())];
    ASSERT_EQ(made_[std::get<0>(GetParam())], "");
    TempDir dir;
    const std::string out = dir.file("out.mpg");
    const CommandResult run = convertFile(folder_->file(k.file), out, d.preset, d.tv);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::string why;
    EXPECT_TRUE(discToolAccepts(d.preset, out, dir.path(), &why)) << why;
    // Film on an NTSC disc keeps its pictures; their flags show them for the same time.
    const bool pulldown = k.film && std::string(d.tv) == "ntsc";
    EXPECT_NEAR(countVideoFrames(out), k.seconds * (pulldown ? 24000.0 / 1001 : d.rate), 1.0);
    const std::string aspect = expectedAspect(k, d);
    if (!aspect.empty()) {
        EXPECT_EQ(probeEntry(out, "v", "stream=display_aspect_ratio"), aspect);
    }
    EXPECT_EQ(probeEntry(out, "a", "stream=sample_rate"), std::to_string(d.sampleRate));
    std::string fields = probeEntry(out, "v", "stream=field_order");
    if (fields == "unknown") fields = "progressive";  // MPEG-1 pictures are progressive
    EXPECT_EQ(fields, idetVerdict(out));
}

INSTANTIATE_TEST_SUITE_P(
    NineKindsFourDiscs, AnyInputTable,
    testing::Combine(testing::Range<size_t>(0, 9), testing::Range<size_t>(0, 4)),
    [](const auto& info) {
        const Disc& d = kDiscs[std::get<1>(info.param)];
        return std::string(kinds()[std::get<0>(info.param)].name) + "_" + d.preset + "_" + d.tv;
    });

}  // namespace
