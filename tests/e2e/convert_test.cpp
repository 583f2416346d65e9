// Whole conversions through kavelo-convert for each of the ten presets, on an
// AVI clip with sound made by ffmpeg: ffprobe must find the preset's streams,
// ffmpeg must decode everything, sound and picture must end together and the
// multiplexer must report no underflow; vcdimager and dvdauthor must accept the
// disc formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "run_command.h"
#include "temp_dir.h"

namespace {

using kavelo::test::binDir;
using kavelo::test::runCommand;
using kavelo::test::TempDir;

// One row of the test: what to ask of the converter, and what ffprobe must then report.
struct Preset {
    const char* name;  // --preset
    const char* tv;    // --tv
    const char* codec;
    int width, height;
    const char* rate;  // as ffprobe prints r_frame_rate
    int sampleRate;
};

// Each pair of name and tv must be unique, since the two together name the test (mpeg1_pal,
// mpeg1_ntsc).
const Preset kPresets[] = {
    {"mpeg1", "pal", "mpeg1video", 352, 288, "25/1", 44100},
    {"mpeg1", "ntsc", "mpeg1video", 352, 240, "30000/1001", 44100},
    {"vcd", "pal", "mpeg1video", 352, 288, "25/1", 44100},
    {"vcd", "ntsc", "mpeg1video", 352, 240, "30000/1001", 44100},
    {"mpeg2", "pal", "mpeg2video", 720, 576, "25/1", 48000},
    {"mpeg2", "ntsc", "mpeg2video", 720, 480, "30000/1001", 48000},
    {"svcd", "pal", "mpeg2video", 480, 576, "25/1", 44100},
    {"svcd", "ntsc", "mpeg2video", 480, 480, "30000/1001", 44100},
    {"dvd", "pal", "mpeg2video", 720, 576, "25/1", 48000},
    {"dvd", "ntsc", "mpeg2video", 720, 480, "30000/1001", 48000},
};

// The exit code is dropped: a failed probe shows up as text that doesn't match what the caller
// expects. csv=p=0 leaves out the section name, so a line starts with its first value.
std::string probe(const std::string& file, const char* streams, const char* entries) {
    return runCommand({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                       entries, "-of", "csv=p=0", file})
        .output;
}

// The stream lines of a probe, without empty side-data lines and trailing commas.
std::string streamLines(const std::string& output) {
    // For example "mp2,44100,\n\n" becomes "mp2,44100\n", which can be compared as a whole.
    std::istringstream lines(output);
    std::string line, out;
    while (std::getline(lines, line)) {
        while (!line.empty() && line.back() == ',') line.pop_back();
        if (!line.empty()) out += line + "\n";
    }
    return out;
}

// End of the last packet of a stream, in seconds.
double streamEnd(const std::string& file, const char* streams) {
    std::istringstream lines(probe(file, streams, "packet=pts_time,duration_time"));
    std::string line;
    // Stays -1 when no packet has a time, which the caller's lower bound on the picture's end then
    // catches.
    double end = -1;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        // A line "1.960000,0.040000" ends at 2.0 s; atof stops at the comma by itself. The maximum
        // is taken because packets come in coding order, where with B pictures the last one listed
        // need not be the last one shown.
        end = std::max(end, std::atof(line.c_str()) + std::atof(line.c_str() + comma + 1));
    }
    return end;
}

// The disc formats must satisfy the authoring tools as well.
void checkDiscTool(const Preset& p, const std::string& out, const TempDir& dir) {
    // A std::string, so that == compares the text and not the pointers. The mpeg1 and mpeg2
    // presets match no branch and need no authoring tool.
    const std::string name = p.name;
    if (name == "vcd" || name == "svcd") {
        auto r = runCommand({"vcdimager", "-t", name == "vcd" ? "vcd2" : "svcd", "-c",
                             dir.file("image.cue"), "-b", dir.file("image.bin"), out});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // The output is searched as well as the exit code, so a complaint fails the test even if
        // the tool ends with 0.
        EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    } else if (name == "dvd") {
        auto r = runCommand({"dvdauthor", "-o", dir.file("dvd"), "-t", out});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("Skipping sector"), std::string::npos) << r.output;
    }
}

class Convert : public testing::TestWithParam<Preset> {};

// Makes a clip, converts it, then inspects the result. The first two steps are asserted because
// the probes need their files; the later checks are expectations, so one run reports all that is
// wrong.
TEST_P(Convert, WholeJobGivesAPlayableProgram) {
    const Preset p = GetParam();
    TempDir dir;
    const std::string clip = dir.file("clip.avi"), out = dir.file("clip.mpg");
    const std::string size = std::to_string(p.width) + "x" + std::to_string(p.height);
    const std::string rate = std::string(p.rate) == "25/1" ? "25" : "30000/1001";
    // The clip has the preset's own picture size, frame rate and sample rate. Both lavfi sources
    // are endless, so -t 2 is what ends the file.
    auto made =
        runCommand({"ffmpeg",   "-v",
                    "error",    "-y",
                    "-f",       "lavfi",
                    "-i",       "testsrc2=size=" + size + ":rate=" + rate,
                    "-f",       "lavfi",
                    "-i",       "sine=frequency=440:sample_rate=" + std::to_string(p.sampleRate),
                    "-t",       "2",
                    "-c:v",     "mjpeg",
                    "-q:v",     "3",
                    "-pix_fmt", "yuvj420p",
                    "-c:a",     "pcm_s16le",
                    "-ac",      "2",
                    clip});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    auto run = runCommand({binDir() + "/kavelo-convert", "--preset", p.name, "--tv", p.tv,
                           "--verbose", "-y", clip, out});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("underflow"), std::string::npos) << run.output;

    std::ostringstream video;
    // For the dvd preset on pal this is "mpeg2video,720,576,25/1" and a line end. The whole text
    // is compared, so a second video stream would fail too.
    video << p.codec << "," << p.width << "," << p.height << "," << p.rate << "\n";
    EXPECT_EQ(streamLines(probe(out, "v", "stream=codec_name,width,height,r_frame_rate")),
              video.str());
    EXPECT_EQ(streamLines(probe(out, "a", "stream=codec_name,sample_rate")),
              "mp2," + std::to_string(p.sampleRate) + "\n");
    // -xerror makes ffmpeg give up at an error, and -v error keeps it silent otherwise, so any
    // output at all counts as a failure.
    auto decode = runCommand({"ffmpeg", "-v", "error", "-xerror", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0) << decode.output;
    EXPECT_EQ(decode.output, "");
    const double videoEnd = streamEnd(out, "v"), audioEnd = streamEnd(out, "a");
    // The clip lasts 2 s, so this catches a program cut short. It also guards the next check,
    // which two missing streams, both at -1, would pass.
    EXPECT_GT(videoEnd, 1.5);
    // A quarter of a second is about six pictures at 25 a second.
    EXPECT_NEAR(videoEnd, audioEnd, 0.25);
    checkDiscTool(p, out, dir);
}

// GoogleTest allows only letters, digits and underscores in these names, which a new row's name
// and tv must keep to.
INSTANTIATE_TEST_SUITE_P(TenPresets, Convert, testing::ValuesIn(kPresets), [](const auto& info) {
    return std::string(info.param.name) + "_" + info.param.tv;
});

}  // namespace
