// Film (progressive 23.976 frames/s) to an NTSC DVD keeps its pictures: each
// is coded once, progressive, with the 2:3 pulldown flags, so that a 29.97
// display shows every source picture in turn for two frames and one, with its
// sound. Checked with ffmpeg as the independent decoder, on an AVI (the AVI
// reader) and an MP4 (the container source) of the same moving picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disc_support.h"
#include "media_checks.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

constexpr int kPictures = 96;  // 4 s of film
constexpr int kFlash = 24;     // the white picture; the burst starts with it
constexpr const char* kFilm = "24000/1001";

// A moving test picture with grain, one white picture, and silence with a 0.1 s burst.
bool makeFilm(const std::string& path, const std::vector<std::string>& codec) {
    const std::string at = "(" + std::to_string(kFlash) + "/(" + kFilm + "))";
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        std::string("testsrc2=size=320x240:rate=") + kFilm + ",noise=alls=12:allf=t+u," +
            "drawbox=c=white:t=fill:enable='eq(n," + std::to_string(kFlash) + ")'",
        "-f", "lavfi", "-i",
        "aevalsrc='if(between(t," + at + "," + at + "+0.1),0.8*sin(2*PI*1000*t),0)':s=48000:d=4.004",
        "-frames:v", std::to_string(kPictures)};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    return makeWithFfmpeg(args);
}

// The first sequence header's frame_rate_code and its extension's
// progressive_sequence: 29.97 (code 4) of an interlaced display.
std::string sequenceRate(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t header = bytes.find(std::string("\0\0\1\xB3", 4));
    const size_t extension = bytes.find(std::string("\0\0\1\xB5", 4), header);
    if (header == std::string::npos || extension == std::string::npos ||
        extension + 6 > bytes.size() || (uint8_t(bytes[extension + 4]) >> 4) != 1)
        return "no sequence header and extension";
    return "code " + std::to_string(uint8_t(bytes[header + 7]) & 0x0F) +
           ", progressive_sequence " + std::to_string((uint8_t(bytes[extension + 5]) >> 3) & 1);
}

// The pulldown flags of display picture n, and the fields it is shown for.
struct Flags {
    int topFirst, repeat;
};
constexpr Flags kPattern[4] = {{1, 1}, {0, 0}, {0, 1}, {1, 0}};

// Each picture as ffprobe reads it: progressive, with the flags of its place
// in the 2:3 pattern, shown three fields or two after the one before.
void checkPulldownFlags(const std::string& file) {
    const std::vector<std::string> lines = probeLines(
        file, "v:0", "frame=interlaced_frame,top_field_first,repeat_pict,best_effort_timestamp");
    ASSERT_EQ(size_t(kPictures), lines.size());
    long long before = -1;
    for (int n = 0; n < kPictures; ++n) {
        int interlaced = -1, topFirst = -1, repeat = -1;
        char stamp[32] = "";
        std::sscanf(lines[n].c_str(), "%31[^,],%d,%d,%d", stamp, &interlaced, &topFirst, &repeat);
        EXPECT_EQ(0, interlaced) << "picture " << n;
        EXPECT_EQ(kPattern[n % 4].topFirst, topFirst) << "picture " << n;
        EXPECT_EQ(kPattern[n % 4].repeat, repeat) << "picture " << n;
        // ffmpeg guesses the time of a picture without a PTS (N/A at the end) to a tick or two.
        const long long pts = std::string(stamp) == "N/A" ? -1 : std::atoll(stamp);
        if (pts >= 0 && before >= 0) {
            // 1501.5 ticks a field at 90 kHz: 4504.5 after a repeated field, else 3003.
            const long long fields = kPattern[(n - 1) % 4].repeat ? 3 : 2;
            EXPECT_NEAR(double(pts - before), fields * 1501.5, 2) << "picture " << n;
        }
        before = pts;
    }
}

// The frames of a 29.97 display, each matched to the source picture it shows:
// the source pictures in order, none left out, each for one frame or two.
std::string judder(const std::string& output, const std::string& source) {
    const auto shown = lumaPictures(output, 160, 120, "30000/1001");
    const auto film = lumaPictures(source, 160, 120);
    if (film.size() != size_t(kPictures)) return "the source has " + std::to_string(film.size());
    int current = 0, frames = 0;
    for (size_t f = 0; f < shown.size(); ++f) {
        // The picture shown is the current one or the next.
        const bool next = current + 1 < kPictures &&
                          psnr(shown[f], film[current + 1]) > psnr(shown[f], film[current]);
        if (next) {
            ++current;
            frames = 0;
        }
        if (psnr(shown[f], film[current]) < kSamePicture)
            return "frame " + std::to_string(f) + " shows no picture near " +
                   std::to_string(current);
        if (++frames > 2) return "picture " + std::to_string(current) + " held for 3 frames";
    }
    if (current != kPictures - 1) return "the display ends at picture " + std::to_string(current);
    // Four pictures a five frames.
    if (std::abs(int(shown.size()) - kPictures * 5 / 4) > 1)
        return std::to_string(shown.size()) + " frames shown";
    return "";
}

int64_t videoBytes(const std::string& file) {
    int64_t sum = 0;
    for (const std::string& size : probeLines(file, "v:0", "packet=size")) sum += std::stoll(size);
    return sum;
}

struct FilmCase {
    const char* file;
    std::vector<std::string> codec;
};

class FilmToNtscDvd : public testing::TestWithParam<FilmCase> {};

TEST_P(FilmToNtscDvd, EveryPictureOnceWithPulldownAndInSync) {
    TempDir dir;
    const std::string in = dir.file(GetParam().file), out = dir.file("film.mpg");
    ASSERT_TRUE(makeFilm(in, GetParam().codec));
    const CommandResult run = convert("dvd", "ntsc", in, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(sequenceRate(out), "code 4, progressive_sequence 0");
    checkPulldownFlags(out);
    EXPECT_EQ(misplacedPictures(out, in), "");
    EXPECT_EQ(judder(out, in), "");
    const double source = burstTime(in) - flashTime(in);
    EXPECT_NEAR(burstTime(out) - flashTime(out), source, 0.010);
}

INSTANTIATE_TEST_SUITE_P(
    Film, FilmToNtscDvd,
    testing::Values(FilmCase{"film.avi", {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"}},
                    FilmCase{"film.mp4",
                             {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                              "yuv420p", "-c:a", "aac"}}),
    [](const auto& info) { return std::string(info.param.file).substr(5); });

// Coding the film's repeated pictures (the same source at 29.97 by whole
// pictures) costs more bits at the same quantiser than the pulldown flags.
TEST(FilmToNtscDvd, SmallerThanRepeatedPictures) {
    TempDir dir;
    const std::vector<std::string> mjpeg = {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"};
    const std::string film = dir.file("film.avi"), repeated = dir.file("repeated.avi");
    ASSERT_TRUE(makeFilm(film, mjpeg));
    std::vector<std::string> args = {"-i", film, "-vf", "fps=30000/1001"};
    args.insert(args.end(), mjpeg.begin(), mjpeg.end());
    args.push_back(repeated);
    ASSERT_TRUE(makeWithFfmpeg(args));
    for (const std::string& in : {film, repeated}) {
        const CommandResult run = convert("dvd", "ntsc", in, in + ".mpg");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("coded again"), std::string::npos) << "not at one quantiser";
    }
    const double ratio = double(videoBytes(film + ".mpg")) / double(videoBytes(repeated + ".mpg"));
    RecordProperty("film_to_repeated_video_bytes", std::to_string(ratio));
    std::printf("film video bytes / repeated pictures' video bytes: %.3f\n", ratio);
    EXPECT_LT(ratio, 0.97);
}

}  // namespace
}  // namespace kavelo::test
