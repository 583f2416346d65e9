// The MPEG job on files other than AVI, checked on our output with ffmpeg as
// an independent decoder: flash and tone burst stay together through the
// containers that shift time (variable rate, edit list, late sound, XviD AVI),
// a turned phone picture is upright, HD bars keep their colours through the
// BT.709 to BT.601 conversion; and kavelo-convert's own rules for such files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media_checks.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

// A black clip with one white picture at 1 s and a 1 kHz burst at the same instant.
const char kFlash[] = "color=c=black:s=320x240:r=25:d=2,drawbox=enable='eq(n\\,25)':c=white:t=fill";
const char kBurst[] = "aevalsrc='if(between(t\\,1\\,1.2)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:d=2";

struct SyncCase {
    const char* name;
    const char* file;
    std::vector<std::string> make;
};

const std::vector<SyncCase>& syncCases() {
    static const std::vector<SyncCase> all{
        {"VariableRateMp4", "vfr.mp4",
         {"-f", "lavfi", "-i", std::string(kFlash) + ",setpts='PTS+0.006*sin(N)/TB'", "-f",
          "lavfi", "-i", kBurst, "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
          "-fps_mode", "vfr"}},
        {"EditListMov", "edit.mov",
         {"-f", "lavfi", "-i", kFlash, "-f", "lavfi", "-i", kBurst, "-c:v", "libx264", "-preset",
          "ultrafast", "-bf", "3", "-c:a", "aac"}},
        // The sound track starts 0.5 s after the picture: the burst is 0.5 s into it.
        {"LateSoundMkv", "late.mkv",
         {"-f", "lavfi", "-i", kFlash, "-itsoffset", "0.5", "-f", "lavfi", "-i",
          "aevalsrc='if(between(t\\,0.5\\,0.7)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:d=1.5", "-map",
          "0", "-map", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}},
        {"XvidAvi", "xvid.avi",
         {"-f", "lavfi", "-i", kFlash, "-f", "lavfi", "-i", kBurst, "-c:v", "mpeg4", "-vtag",
          "XVID", "-q:v", "4", "-c:a", "libmp3lame"}},
    };
    return all;
}

class Sync : public testing::TestWithParam<std::tuple<size_t, const char*>> {};

TEST_P(Sync, FlashAndBurstStayWithinOneFrame) {
    const SyncCase& c = syncCases()[std::get<0>(GetParam())];
    const std::string preset = std::get<1>(GetParam());
    TempDir dir;
    std::vector<std::string> args = c.make;
    args.push_back(dir.file(c.file));
    std::string why;
    ASSERT_TRUE(makeClip(args, &why)) << why;
    const double source = burstTime(dir.file(c.file)) - flashTime(dir.file(c.file));
    ASSERT_NEAR(source, 0, 0.04) << "the fixture itself is out of step";

    const std::string out = dir.file("out.mpg");
    const CommandResult run = convertFile(dir.file(c.file), out, preset, "pal");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double flash = flashTime(out), burst = burstTime(out);
    EXPECT_NEAR(flash, 1.0, 0.25);
    EXPECT_NEAR(burst - flash, 0, 1 / 25.0) << "flash " << flash << " s, burst " << burst << " s";
}

INSTANTIATE_TEST_SUITE_P(Containers, Sync,
                         testing::Combine(testing::Range<size_t>(0, 4),
                                          testing::Values("dvd", "vcd")),
                         [](const auto& info) {
                             return std::string(syncCases()[std::get<0>(info.param)].name) + "_" +
                                    std::get<1>(info.param);
                         });

// Mean of a w x h window of an RGB24 picture of the given width, per channel.
std::array<double, 3> windowMean(const std::vector<unsigned char>& rgb, int width, int x0, int y0,
                                 int w, int h) {
    std::array<double, 3> sum{};
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += rgb[(size_t(y) * width + x) * 3 + c];
    for (double& s : sum) s /= double(w) * h;
    return sum;
}

TEST(Rotation, MarkerInTheDisplayedTopLeftIsInOurTopLeft) {
    TempDir dir;
    std::string why;
    // Upright: a portrait picture with a red square in its top-left corner;
    // stored turned a quarter right, flagged "rotate 90" to be shown upright.
    const std::string upright = "color=c=gray:s=360x640:r=25:d=1,drawbox=x=0:y=0:w=90:h=90:c=red:t=fill";
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", upright + ",transpose=clock", "-c:v", "libx264",
                          "-preset", "ultrafast", dir.file("stored.mp4")},
                         &why))
        << why;
    ASSERT_TRUE(makeClip({"-i", dir.file("stored.mp4"), "-c", "copy", "-metadata:s:v:0",
                          "rotate=90", dir.file("phone.mp4")},
                         &why))
        << why;
    // ffmpeg itself shows the flagged file with the marker top-left.
    const auto shown = decodePicture(dir.file("phone.mp4"), 5, 360, 640, dir.path());
    ASSERT_EQ(shown.size(), 360u * 640 * 3);
    EXPECT_GT(windowMean(shown, 360, 20, 20, 40, 40)[0], 200);

    const std::string out = dir.file("out.mpg");
    const CommandResult run = convertFile(dir.file("phone.mp4"), out, "dvd", "pal");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // 360x640 shown 9:16 in a 4:3 DVD picture: 304 of 720 columns, centred.
    const auto ours = decodePicture(out, 5, 720, 576, dir.path());
    ASSERT_EQ(ours.size(), 720u * 576 * 3);
    const int left = (720 - 304) / 2;
    const auto marker = windowMean(ours, 720, left + 8, 8, 40, 40);
    const auto opposite = windowMean(ours, 720, left + 8, 576 - 48, 40, 40);
    EXPECT_GT(marker[0], 180);
    EXPECT_LT(marker[1], 80);
    EXPECT_LT(opposite[0] - opposite[1], 20) << "the marker is at the bottom: turned the wrong way";
}

TEST(Colour, HdBarsKeepTheirLevelsOnAStandardDefinitionDisc) {
    TempDir dir;
    std::string why;
    // BT.709 bars, flagged, coded losslessly.
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "smptehdbars=s=1280x720:r=25:d=1", "-vf",
                          "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace",
                          "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:v",
                          "libx264", "-preset", "ultrafast", "-qp", "0", dir.file("bars.mp4")},
                         &why))
        << why;
    // The source's bars as ffmpeg shows the flagged file.
    ASSERT_TRUE(makeClip({"-i", dir.file("bars.mp4"), "-vf",
                          "scale=720:576:flags=neighbor:in_color_matrix=bt709,format=rgb24",
                          "-frames:v", "1", "-f", "rawvideo", dir.file("bars.rgb")},
                         &why))
        << why;
    const std::string bytes = readFile(dir.file("bars.rgb"));
    const std::vector<unsigned char> source(bytes.begin(), bytes.end());
    ASSERT_EQ(source.size(), 720u * 576 * 3);

    const std::string out = dir.file("out.mpg");
    const CommandResult run = convertFile(dir.file("bars.mp4"), out, "dvd", "pal");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // 1280x720 is 16:9: it fills the DVD's 16:9 picture, so positions match.
    const auto ours = decodePicture(out, 10, 720, 576, dir.path());
    ASSERT_EQ(ours.size(), source.size());
    int insides = 0;
    for (int y = 8; y + 16 <= 576; y += 16) {
        for (int x = 8; x + 16 <= 720; x += 16) {
            // Inside a bar: the source window is one colour, with a margin for the scaling.
            bool flat = true;
            for (int dy = -8; dy < 24 && flat; ++dy)
                for (int dx = -8; dx < 24 && flat; ++dx) {
                    const int yy = std::clamp(y + dy, 0, 575), xx = std::clamp(x + dx, 0, 719);
                    for (int c = 0; c < 3; ++c)
                        flat = flat && std::abs(int(source[(size_t(yy) * 720 + xx) * 3 + c]) -
                                                int(source[(size_t(y) * 720 + x) * 3 + c])) <= 1;
                }
            // A colour on the edge of the RGB cube may lie beyond it in YUV: any
            // conversion through RGB clips it, so it is no measure of the matrix.
            for (int c = 0; c < 3; ++c) {
                const int v = source[(size_t(y) * 720 + x) * 3 + c];
                flat = flat && v > 2 && v < 253;
            }
            if (!flat) continue;
            ++insides;
            const auto want = windowMean(source, 720, x, y, 16, 16);
            const auto got = windowMean(ours, 720, x, y, 16, 16);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 3.0) << "at " << x << "," << y << " channel " << c;
        }
    }
    EXPECT_GT(insides, 200);
}

class Front : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempDir>();
        std::string why;
        // Two sound tracks: the first silent (and marked default), the second a tone.
        ok_ = makeClip({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-f", "lavfi", "-i",
                        "anullsrc=r=48000:cl=stereo:d=1", "-f", "lavfi", "-i",
                        "sine=f=440:r=48000:d=1", "-map", "0", "-map", "1", "-map", "2", "-c:v",
                        "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest",
                        folder_->file("two.mkv")},
                       &why);
        made_ = why;
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static std::unique_ptr<TempDir> folder_;
    static bool ok_;
    static std::string made_;
};

std::unique_ptr<TempDir> Front::folder_;
bool Front::ok_ = false;
std::string Front::made_;

double meanVolume(const std::string& file) {
    const std::string out = runCommand({"ffmpeg", "-hide_banner", "-i", file, "-vn", "-af",
                                        "volumedetect", "-f", "null", "-"})
                                .output;
    const size_t at = out.find("mean_volume: ");
    return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 13);
}

TEST_F(Front, AudioTrackChoosesTheSoundTrack) {
    ASSERT_TRUE(ok_) << made_;
    const std::string in = folder_->file("two.mkv");
    const std::string first = folder_->file("first.mpg"), second = folder_->file("second.mpg");
    ASSERT_EQ(convertFile(in, first, "vcd", "pal").exitCode, 0);
    ASSERT_EQ(convertFile(in, second, "vcd", "pal", {"--audio-track", "2"}).exitCode, 0);
    EXPECT_LT(meanVolume(first), -60);
    EXPECT_GT(meanVolume(second), -30);
    // A track the file lacks gives a silent job, said so.
    const CommandResult none =
        convertFile(in, folder_->file("none.mpg"), "vcd", "pal", {"--audio-track", "3"});
    EXPECT_EQ(none.exitCode, 0) << none.output;
    EXPECT_NE(none.output.find("no sound track 3"), std::string::npos) << none.output;
    EXPECT_EQ(probeEntry(folder_->file("none.mpg"), "a", "stream=codec_name"), "");
}

// A disc job takes the asked sound track for every title, and refuses a title
// that lacks it before any work.
TEST_F(Front, AudioTrackChoosesTheSoundTrackOfEveryDiscTitle) {
    ASSERT_TRUE(ok_) << made_;
    TempDir dir;
    const std::string in = folder_->file("two.mkv");
    const auto disc = [&](const std::string& track, const std::string& name) {
        return runCommand({binDir() + "/kavelo-convert", "--quiet", "--disc", "vcd",
                           "--audio-track", track, "-o", dir.file(name + ".cue"), in, in});
    };
    const CommandResult second = disc("2", "second");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    ASSERT_EQ(
        runCommand({"bchunk", "-r", dir.file("second.bin"), dir.file("second.cue"), dir.file("t")})
            .exitCode,
        0);
    for (const char* track : {"t02.iso", "t03.iso"}) EXPECT_GT(meanVolume(dir.file(track)), -30);
    const CommandResult none = disc("3", "none");
    EXPECT_EQ(none.exitCode, 2) << none.output;
    EXPECT_NE(none.output.find("Cannot make a title of " + in + ": it has no sound track 3."),
              std::string::npos)
        << none.output;
    EXPECT_FALSE(fileExists(dir.file("none.cue")));
    EXPECT_FALSE(fileExists(dir.file("none.bin")));
}

// A sound file with a cover picture: the picture stays for the whole sound.
TEST(StillPicture, LastsAsLongAsTheSound) {
    TempDir dir;
    std::string why;
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "testsrc=s=320x240:d=1", "-frames:v", "1",
                          dir.file("cover.png")},
                         &why))
        << why;
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "sine=r=44100:d=3", "-i", dir.file("cover.png"),
                          "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "png",
                          dir.file("song.mka")},
                         &why))
        << why;
    const std::string out = dir.file("song.mpg");
    const CommandResult run = convertFile(dir.file("song.mka"), out, "dvd", "pal");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NEAR(countVideoFrames(out), 75, 2);
    EXPECT_NEAR(std::atof(probeEntry(out, "a", "stream=duration").c_str()), 3.0, 0.1);
}

TEST(FrontOptions, AudioTrackNeedsATrackNumber) {
    for (const char* value : {"0", "-1", "two", "100", ""}) {
        const CommandResult r =
            runCommand({binDir() + "/kavelo-convert", "--audio-track", value, "in.mkv"});
        EXPECT_EQ(r.exitCode, 2) << value;
        EXPECT_NE(r.output.find("--audio-track needs a number from 1 to 99"), std::string::npos)
            << r.output;
    }
}

TEST_F(Front, SeveralInputsEachToTheirOwnOutputWithASummary) {
    ASSERT_TRUE(ok_) << made_;
    TempDir dir;
    const std::string good = dir.file("good.mkv"), bad = dir.file("bad.mp4");
    writeFile(good, readFile(folder_->file("two.mkv")));
    writeFile(bad, std::string(4096, 'x'));
    const CommandResult r = runCommand(
        {binDir() + "/kavelo-convert", "--preset", "svcd", "--tv", "ntsc", good, bad});
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[1/2] " + good), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[2/2] " + bad), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Converted 1 of 2 files; not converted: " + bad), std::string::npos)
        << r.output;
    EXPECT_EQ(probeEntry(dir.file("good.mpg"), "v", "stream=codec_name"), "mpeg2video");
    EXPECT_FALSE(fileExists(dir.file("bad.mpg")));
}

// Time stamps rounded to a time base of whole seconds (an MP4 of time scale 1)
// would make each picture of a 25 frames/s clip last a second: both jobs refuse
// the file before any work. Pictures that do last that long (a slide show) convert.
TEST(CoarseTimeBase, RoundedPicturesAreRefusedAndSlidesKept) {
    TempDir dir;
    std::string why;
    struct Case {
        const char* name;
        const char* rate;
        bool refused;
    };
    for (const Case& c : {Case{"rounded.mp4", "25", true}, Case{"slides.mp4", "0.5", false}}) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file(c.name);
        ASSERT_TRUE(
            makeClip({"-f", "lavfi", "-i", std::string("testsrc=s=160x120:d=4:r=") + c.rate, "-c:v",
                      "libx264", "-preset", "ultrafast", "-video_track_timescale", "1", in},
                     &why))
            << why;
        const CommandResult mpeg = convertFile(in, dir.file("out.mpg"), "vcd", "pal");
        const CommandResult disc = runCommand({binDir() + "/kavelo-convert", "--quiet", "--disc",
                                               "vcd", "-o", dir.file("out.cue"), in});
        for (const CommandResult* r : {&mpeg, &disc}) {
            EXPECT_EQ(r->exitCode, c.refused ? 2 : 0) << r->output;
            EXPECT_EQ(r->output.find("time base of 1/1 s is too coarse") != std::string::npos,
                      c.refused)
                << r->output;
        }
        EXPECT_EQ(fileExists(dir.file("out.mpg")), !c.refused);
        if (!c.refused) {
            EXPECT_NEAR(std::atof(probeEntry(dir.file("out.mpg"), "v", "stream=duration").c_str()),
                        4.0, 0.2);
        }
        ::unlink(dir.file("out.mpg").c_str());
    }
}

TEST_F(Front, UndecodableVideoIsRefusedWithContainerAndCodec) {
    ASSERT_TRUE(ok_) << made_;
    TempDir dir;
    // An MP4 whose pictures are zeros: the container reads, the codec gives nothing.
    std::string why;
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-c:v", "libx264",
                          "-preset", "ultrafast", "-movflags", "+faststart", dir.file("z.mp4")},
                         &why))
        << why;
    std::string bytes = readFile(dir.file("z.mp4"));
    const size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    for (size_t i = mdat + 4; i < bytes.size(); ++i) bytes[i] = 0;
    writeFile(dir.file("z.mp4"), bytes);
    const CommandResult r = convertFile(dir.file("z.mp4"), dir.file("z.mpg"), "dvd", "pal");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("h264"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("QuickTime / MOV"), std::string::npos) << r.output;
}

}  // namespace

namespace {

TEST(Info, ShowsRotationFieldOrderAndColourMatrix) {
    TempDir dir;
    struct Case {
        const char* file;
        std::vector<std::string> make;
        const char* line;
    };
    const std::string plain = dir.file("plain.mp4");
    const Case cases[] = {
        {"dv.avi",
         {"-f", "lavfi", "-i", "testsrc=s=720x576:r=50:d=0.2,interlace=scan=bff", "-c:v",
          "dvvideo"},
         "Field Order:Bottom field first"},
        {"hd.mkv",
         {"-f", "lavfi", "-i", "testsrc=s=1280x720:r=25:d=0.2", "-vf",
          "scale=out_color_matrix=bt709", "-colorspace", "bt709", "-c:v", "libx264", "-preset",
          "ultrafast"},
         "Color Matrix:BT.709"},
        {"turned.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"}, "Rotation:90"},
    };
    std::string why;
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=0.2", "-c:v", "libx264",
                          "-preset", "ultrafast", plain},
                         &why))
        << why;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.make;
        args.push_back(dir.file(c.file));
        ASSERT_TRUE(makeClip(args, &why)) << why;
        const CommandResult info = runCommand({binDir() + "/kavelo-convert", "--info", dir.file(c.file)});
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find(c.line), std::string::npos) << c.file << ":\n" << info.output;
    }
    // A plain progressive, unflagged file says none of it.
    const std::string quiet = runCommand({binDir() + "/kavelo-convert", "--info", plain}).output;
    for (const char* word : {"Rotation", "Field Order", "Color Matrix"})
        EXPECT_EQ(quiet.find(word), std::string::npos) << quiet;
}

}  // namespace

namespace {

// PSNR (dB) of our picture n against the source's picture k as ffmpeg
// deinterlaces (bwdif) and scales it.
double psnrAgainstSource(const std::string& ours, const std::string& source, int n, int k) {
    const std::string graph = "[0]select=eq(n\\," + std::to_string(n) +
                              "),setpts=0[a];[1]bwdif=mode=0,scale=352:288,select=eq(n\\," +
                              std::to_string(k) + "),setpts=0[b];[a][b]psnr";
    const std::string out = runCommand({"ffmpeg", "-hide_banner", "-i", ours, "-i", source,
                                        "-filter_complex", graph, "-f", "null", "-"})
                                .output;
    const size_t at = out.find("average:");
    return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 8);
}

// Interlaced 720x576 sources to VideoCD are deinterlaced before scaling; each
// picture must still be the one of its time (bwdif's own time base is half
// the source's), through the AVI reader and the container source alike.
class Deinterlaced : public testing::TestWithParam<const char*> {};

TEST_P(Deinterlaced, PicturesKeepTheirTime) {
    TempDir dir;
    const std::string name = GetParam();
    const std::string source = dir.file(name);
    std::string why;
    // 4:3 like a PAL DV picture, so that both fill the VideoCD picture.
    ASSERT_TRUE(makeClip({"-f", "lavfi", "-i", "testsrc2=s=720x576:r=50:d=1.2,interlace=scan=bff",
                          "-c:v", name == "dv.avi" ? "dvvideo" : "mpeg2video", "-flags",
                          "+ilme+ildct", "-q:v", "2", "-aspect", "4:3", source},
                         &why))
        << why;
    const std::string out = dir.file("out.mpg");
    const CommandResult run = convertFile(source, out, "vcd", "pal");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double same = psnrAgainstSource(out, source, 20, 20);
    EXPECT_GT(same, 30);
    EXPECT_GT(same, psnrAgainstSource(out, source, 20, 19) + 3);
    EXPECT_GT(same, psnrAgainstSource(out, source, 20, 21) + 3);
}

INSTANTIATE_TEST_SUITE_P(Readers, Deinterlaced, testing::Values("dv.avi", "interlaced.mkv"),
                         [](const auto& info) {
                             return std::string(info.param) == "dv.avi" ? "AviReader"
                                                                        : "ContainerSource";
                         });

}  // namespace
