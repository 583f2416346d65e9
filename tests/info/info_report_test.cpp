// The information report of files made by ffmpeg (and by our own converter):
// every line as the report gives it, the numbers taken from ffprobe; and the
// numeric operations of both readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "morvane.h"
#include "play/media_info.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

// The pattern must take exactly one double. The result is cut at 63 characters, which is ample for
// the short lines made here.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Hours are not padded, minutes and seconds are: 3725 gives 1:02:05 and 2 gives 0:00:02.
std::string clock(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// Everything starts at zero.
struct Facts {
    int width = 0, height = 0, frames = 0, sampleRate = 0, channels = 0;
    double rate = 0, duration = 0, bitRate = 0;
    std::string handler;
};

// What ffprobe says; the bit rate given to ffmpeg stands in where it has none.
Facts probe(const std::string& path, double requestedBitRate) {
    const ProbedFacts p(path);
    Facts f;
    // atoi gives 0 for an empty text, so a value that ffprobe leaves out becomes 0 instead of an
    // error.
    f.width = std::atoi(p.value("video", "width").c_str());
    f.height = std::atoi(p.value("video", "height").c_str());
    // ffprobe writes the rate as a fraction. Plain atof would stop at the slash and read
    // 30000/1001 as 30000.
    f.rate = ratio(p.value("video", "r_frame_rate"));
    f.frames = std::atoi(p.value("video", "nb_frames").c_str());
    std::string duration = p.value("video", "duration");
    // Some containers carry no duration for the video stream, and a sound file has no such stream,
    // so the length of the whole file is used.
    if (duration.empty()) duration = p.value("format", "duration");
    f.duration = std::atof(duration.c_str());
    f.sampleRate = std::atoi(p.value("audio", "sample_rate").c_str());
    f.channels = std::atoi(p.value("audio", "channels").c_str());
    const std::string bitRate = p.value("audio", "bit_rate");
    f.bitRate = bitRate.empty() ? requestedBitRate : std::atof(bitRate.c_str());
    f.handler = p.value("video", "codec_tag_string");
    return f;
}

using Args = std::vector<std::string>;

// Two seconds at 25 pictures give the 50 frames, and this size the 160x120, that later tests
// expect as plain numbers.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2"};
const std::vector<std::string> kSound = {"-f", "lavfi", "-i", "sine=f=440:d=2"};

// Joins argument lists so that the tables can be built from parts. The left list is taken by value
// and extended, leaving kPicture and kSound unchanged. A bare braced list cannot be an operand,
// which is why the tables name the vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- AVI files: the engine's reader -------------------------------------------------

enum class AviAudio { kNone, kPcm, kMp3 };

// One AVI file to make and the parts of its report that are not taken from ffprobe.
struct AviCase {
    const char* label;
    std::vector<std::string> args;
    const char* handler;     // four bytes as the report shows them
    const char* streamName;  // as given to ffmpeg
    int colourDepth;
    AviAudio audio;
    double bitRate;  // bit/s, as asked of the encoder
};

// Builds the expected report from both sources: sizes, rates and counts from ffprobe, names,
// colour depth and audio bit rate from the case.
std::string aviExpected(const AviCase& c, const Facts& f) {
    // The time comes from the frame count, cut to whole seconds: 25 frames at 12.5 give 2, and 4
    // frames at 10 give 0, printed as 0:00:00.
    const int seconds = int(f.frames / f.rate);
    std::string text = "File Type:AVI\r\n\r\nVideo Info:\r\n";
    text += std::string("\tStream Name:") + c.streamName + "\r\n";
    text += std::string("\tfccHandler:") + c.handler + "\r\n";
    text +=
        "\tWidth:" + std::to_string(f.width) + "\r\n\tHeight:" + std::to_string(f.height) + "\r\n";
    text += format("\tFrame Rate:%.3f\r\n", f.rate);
    text += "\tTotal Frame:" + std::to_string(f.frames) + "\r\n";
    text += "\tTotal Time:" + clock(seconds) + "\r\n";
    text += "\tColor Depth:" + std::to_string(c.colourDepth) + "\r\n\r\nAudio Info:\r\n";
    // A file without sound ends here, with no blank line after it; the audio section below closes
    // with one.
    if (c.audio == AviAudio::kNone) return text + "\tNo Audio\r\n";
    text +=
        c.audio == AviAudio::kPcm ? "\tAudio Format:PCM\r\n" : "\tAudio Format:Mpeg Layer 3\r\n";
    text += format("\tSample Rate:%.3fKHz\r\n", f.sampleRate * 0.001);
    // Uses the rate asked for, not the measured one, so small deviations of the encoder do not
    // reach the text. 22050 * 2 * 16 is 705600 bit/s and prints as 706.
    text += format("\tBit Rate:%.0f kbit/s\r\n", c.bitRate * 0.001);
    text += "\tChannel:" + std::to_string(f.channels) + "\r\n\r\n";
    return text;
}

class AviReport : public ::testing::TestWithParam<AviCase> {};

// Makes the file, lets ffprobe describe it, and then compares both the whole text and the separate
// numbers with that description.
TEST_P(AviReport, EveryLineAsTheReportGivesIt) {
    const AviCase& c = GetParam();
    TempDir dir;
    const std::string path = makeMedia(dir, std::string(c.label) + ".avi", c.args);
    ASSERT_FALSE(path.empty());
    const Facts f = probe(path, c.bitRate);
    // ffprobe's rates: PCM exact, MP3 from the stream's size over its length.
    if (c.audio != AviAudio::kNone) {
        // Two per cent of room: a request for 64000 accepts 62720 to 65280. This confirms that the
        // requested rate, which the expected text prints, is true of the file.
        EXPECT_NEAR(f.bitRate, c.bitRate, c.bitRate * 0.02);
    }
    // Four blanks stand for the raw video case, where the report's handler is not compared with
    // ffprobe's tag.
    if (std::string(c.handler) != "    ") {
        EXPECT_EQ(f.handler, c.handler);
    }

    morvane::MediaInfo info;
    ASSERT_TRUE(info.OpenInfo(path.c_str()));
    // Both sides go through spelled, so the comparison and the failure message use the same form
    // of the text.
    EXPECT_EQ(spelled(info.GetInfoText()), spelled(aviExpected(c, f)));
    EXPECT_EQ(info.GetFrameCount(), f.frames);
    EXPECT_EQ(info.GetTotalSeconds(), int(f.frames / f.rate));
    EXPECT_EQ(info.GetFrameWidth(), f.width);
    EXPECT_EQ(info.GetFrameHeight(), f.height);

    // The numbers must go back to zero on closing, not keep those of the last file.
    info.CloseInfo();
    EXPECT_EQ(info.GetFrameCount(), 0);
    EXPECT_EQ(info.GetTotalSeconds(), 0);
    EXPECT_EQ(info.GetFrameWidth(), 0);
    EXPECT_EQ(info.GetFrameHeight(), 0);
}

// The cases cover PCM and MP3 sound, no sound at all, a named stream and a clip of four frames.
// The PCM rate is written as samples times channels times bits.
INSTANTIATE_TEST_SUITE_P(
    Files, AviReport,
    ::testing::Values(
        AviCase{"pcm",
                kPicture + std::vector<std::string>{"-f", "lavfi", "-i", "sine=d=2:r=22050"} +
                    std::vector<std::string>{"-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le"},
                "FMP4", "", 32, AviAudio::kPcm, 22050 * 2 * 16},
        AviCase{"mp3",
                std::vector<std::string>{"-f", "lavfi", "-i", "testsrc2=s=176x144:r=12.5:d=2"} +
                    kSound +
                    std::vector<std::string>{"-c:v", "mjpeg", "-c:a", "libmp3lame", "-b:a", "64k"},
                "MJPG", "", 32, AviAudio::kMp3, 64000},
        AviCase{"no_audio_named_raw",
                kPicture + std::vector<std::string>{"-metadata:s:v:0", "title=Camera 1", "-c:v",
                                                    "rawvideo", "-pix_fmt", "bgr24"},
                "    ", "Camera 1", 24, AviAudio::kNone, 0},
        AviCase{"shorter_than_a_second",
                std::vector<std::string>{"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=0.4", "-c:v",
                                         "mjpeg"},
                "MJPG", "", 32, AviAudio::kNone, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Every other file: GStreamer ---------------------------------------------------------

struct StreamCase {
    const char* label;
    const char* file;
    std::vector<std::string> args;
    const char* type;
    // Which sections have lines. The codec of an absent stream stays empty in the table and is not
    // used.
    bool video, audio;
    double bitRate;          // bit/s, as asked of the encoder
    const char* videoCodec;  // as GStreamer names them
    const char* audioCodec;
};

// The wording differs from the AVI report in small ways that must stay: "File type", "TotalFrame",
// "Khz" and "Channels" here, against "File Type", "Total Frame", "KHz" and "Channel" there.
std::string streamExpected(const StreamCase& c, const Facts& f) {
    std::string text = std::string("File type:") + c.type + "\r\n\r\nVideo Info:\r\n";
    if (c.video) {
        // Frames are worked out from the duration, not read from a count: 0.6 s at 25 gives 15.
        // The small addition keeps a product that rounding left just below a whole number from
        // losing a frame.
        const int frames = int(std::floor(f.duration * f.rate + 1e-6));
        const int seconds = int(f.duration);
        text += "\tWidth:" + std::to_string(f.width) + "\r\n\tHeight:" + std::to_string(f.height) +
                "\r\n";
        text += std::string("\tCodec:") + c.videoCodec + "\r\n";
        text += format("\tFrame Rate:%.3f\r\n", f.rate);
        // Zero is shown as "Unknown". The same holds for the time, so a clip of 0.6 s has a frame
        // count but an unknown time, where the AVI report would print 0:00:00.
        text += "\tTotalFrame:" + (frames ? std::to_string(frames) : "Unknown") + "\r\n";
        text += "\tTotalTime:" + (seconds ? clock(seconds) : "Unknown") + "\r\n";
        text += "\tColor Depth:32\r\n";
    }
    // Both headings are present even when their section is empty: a sound file has nothing under
    // "Video Info:", a silent one nothing under "Audio Info:".
    text += "\r\nAudio Info:\r\n";
    if (c.audio) {
        text += std::string("\tCodec:") + c.audioCodec + "\r\n";
        text += format("\tSample Rate:%.3fKhz\r\n", f.sampleRate * 0.001);
        // This takes the rate ffprobe measured, and the requested one only where ffprobe has none,
        // unlike the AVI text.
        text += format("\tBit Rate:%.0f kbit/s\r\n", f.bitRate * 0.001);
        text += "\tChannels:" + std::to_string(f.channels) + "\r\n";
    }
    return text;
}

class StreamReport : public ::testing::TestWithParam<StreamCase> {};

// The same course as the AVI test, with expectations that allow for either stream to be absent.
TEST_P(StreamReport, EveryLineAsTheReportGivesIt) {
    const StreamCase& c = GetParam();
    TempDir dir;
    const std::string path = makeMedia(dir, c.file, c.args);
    ASSERT_FALSE(path.empty());
    const Facts f = probe(path, c.bitRate);

    morvane::MediaInfo info;
    ASSERT_TRUE(info.OpenInfo(path.c_str()));
    EXPECT_EQ(spelled(info.GetInfoText()), spelled(streamExpected(c, f)));
    // A sound file has a length but no pictures, so its count must be 0 while its seconds are
    // still reported.
    const int frames = c.video ? int(std::floor(f.duration * f.rate + 1e-6)) : 0;
    EXPECT_EQ(info.GetFrameCount(), frames);
    EXPECT_EQ(info.GetTotalSeconds(), int(f.duration));
    EXPECT_EQ(info.GetFrameWidth(), c.video ? f.width : 0);
    EXPECT_EQ(info.GetFrameHeight(), c.video ? f.height : 0);

    info.CloseInfo();
    EXPECT_EQ(info.GetFrameCount(), 0);
    EXPECT_EQ(info.GetTotalSeconds(), 0);
    EXPECT_EQ(info.GetFrameWidth(), 0);
}

// One row for each container, with codec names as they must appear in the text. The wav rate is
// 44100 samples of two 16-bit channels, 1411200 bit/s, printed as 1411. The last row has no sound,
// so its rate of 0 is not used.
INSTANTIATE_TEST_SUITE_P(
    Files, StreamReport,
    ::testing::Values(
        StreamCase{"mpeg1_system", "a.mpg",
                   kPicture + kSound +
                       Args{"-c:v", "mpeg1video", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"},
                   "Mpeg", true, true, 128000, "MPEG-1 Video", "MPEG-1 Layer 2 (MP2)"},
        StreamCase{"mpeg2_program", "b.mpg",
                   kPicture + kSound +
                       Args{"-c:v", "mpeg2video", "-c:a", "mp2", "-b:a", "192k", "-f", "vob"},
                   "Mpeg2", true, true, 192000, "MPEG-2 Video (Main Profile)",
                   "MPEG-1 Layer 2 (MP2)"},
        StreamCase{"mp3", "a.mp3", kSound + Args{"-c:a", "libmp3lame", "-b:a", "64k"},
                   "Mpeg Audio(Mp3)", false, true, 64000, "", "MPEG-1 Layer 3 (MP3)"},
        StreamCase{"wav", "a.wav", kSound + Args{"-ac", "2"}, "Wave", false, true, 44100 * 32, "",
                   "WAV"},
        StreamCase{"ac3", "a.ac3", kSound + Args{"-c:a", "ac3", "-b:a", "96k"}, "Dolby ac3", false,
                   true, 96000, "", "AC-3 (ATSC A/52)"},
        StreamCase{"wmv", "a.wmv",
                   kPicture + kSound + Args{"-c:v", "wmv2", "-c:a", "wmav2", "-b:a", "64k"},
                   "Asf(WMV)", true, true, 64000, "Windows Media Video 8", "Windows Media Audio 8"},
        StreamCase{"mp4", "a.mp4",
                   kPicture + kSound + Args{"-c:v", "libx264", "-c:a", "aac", "-b:a", "64k"}, "MP4",
                   true, true, 64000, "H.264 (High Profile)", "MPEG-4 AAC"},
        StreamCase{"mkv", "a.mkv",
                   kPicture + kSound + Args{"-c:v", "libx264", "-c:a", "ac3", "-b:a", "96k"},
                   "Matroska", true, true, 96000, "H.264 (High Profile)", "AC-3 (ATSC A/52)"},
        StreamCase{"shorter_than_a_second", "short.mp4",
                   Args{"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=0.6", "-c:v", "libx264"},
                   "MP4", true, false, 0, "H.264 (High Profile)", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Files that nothing decodes ---------------------------------------------------------------

TEST(NoMediaReport, TextAndRandomBytesAreRefusedWithTheirNameInTheReport) {
    TempDir dir;
    std::string random(6000, '\0');
    // A fixed start makes the noise the same on each run.
    uint32_t x = 12345;
    // A linear congruential step that relies on unsigned wrap-around. The top byte is taken
    // because the low bits of such a generator repeat after a short period.
    for (char& c : random) c = char((x = x * 1664525 + 1013904223) >> 24);
    const std::vector<std::pair<std::string, std::string>> files = {
        {dir.file("letter.txt"), "Dear reader,\nthis is only text.\n"},
        {dir.file("noise.bin"), random}};
    // One object serves all the files, so a refusal must also replace the text of the file before
    // it.
    morvane::MediaInfo info;
    for (const auto& [path, bytes] : files) {
        writeFile(path, bytes);
        EXPECT_FALSE(info.OpenInfo(path.c_str())) << path;
        EXPECT_EQ(std::string(info.GetInfoText()), path + " is not a media file\r\n");
        EXPECT_EQ(info.GetFrameCount(), 0);
        EXPECT_EQ(info.GetFrameWidth(), 0);
    }
    // A missing file, an empty name and a null pointer must all be refused with false.
    EXPECT_FALSE(info.OpenInfo(dir.file("missing.avi").c_str()));
    EXPECT_FALSE(info.OpenInfo(""));
    EXPECT_FALSE(info.OpenInfo(nullptr));
}

// A reader's facts go when the next file opens in the other reader.
TEST(ReaderSwitch, TheReportAndNumbersFollowTheLastOpenedFile) {
    TempDir dir;
    const std::string avi = makeMedia(dir, "a.avi", kPicture + Args{"-c:v", "mjpeg"});
    const std::string mp3 = makeMedia(dir, "a.mp3", kSound + Args{"-c:a", "libmp3lame"});
    ASSERT_FALSE(avi.empty() || mp3.empty());
    // The same object opens three files with no CloseInfo between them, so each opening has to
    // clear what the other reader left.
    morvane::MediaInfo info;
    ASSERT_TRUE(info.OpenInfo(avi.c_str()));
    EXPECT_EQ(info.GetFrameCount(), 50);
    ASSERT_TRUE(info.OpenInfo(mp3.c_str()));
    EXPECT_EQ(std::string(info.GetInfoText()).rfind("File type:Mpeg Audio(Mp3)\r\n", 0), 0u);
    // The 50 frames of the AVI file must be gone, as the sound file has no pictures.
    EXPECT_EQ(info.GetFrameCount(), 0);
    EXPECT_EQ(info.GetTotalSeconds(), 2);
    // Going back checks the switch in the other direction, from the general reader to the AVI one.
    ASSERT_TRUE(info.OpenInfo(avi.c_str()));
    EXPECT_EQ(std::string(info.GetInfoText()).rfind("File Type:AVI\r\n", 0), 0u);
    EXPECT_EQ(info.GetFrameWidth(), 160);
}

// The engine facade hands the information operations to its player object.
TEST(FacadeInfo, TheFacadeGivesTheSameReportAndNumbers) {
    TempDir dir;
    const std::string avi = makeMedia(dir, "a.avi", kPicture + Args{"-c:v", "mjpeg"});
    const std::string mp4 = makeMedia(dir, "a.mp4", kPicture + kSound + Args{"-c:v", "libx264"});
    ASSERT_FALSE(avi.empty() || mp4.empty());
    MorvaneEngine* engine = NEW_MORVANE();  // Release frees it
    // The null test comes first, so Initialize is not called on a missing engine.
    ASSERT_TRUE(engine && engine->Initialize());
    // A reader used directly beside the engine, whose text serves as the expected one.
    morvane::MediaInfo direct;
    // An AVI and an MP4 file take the two readers in turn. Both come from kPicture, so the same
    // four numbers hold for each.
    for (const std::string& path : {avi, mp4}) {
        ASSERT_TRUE(engine->OpenInfo(path.c_str()));
        ASSERT_TRUE(direct.OpenInfo(path.c_str()));
        EXPECT_STREQ(engine->GetInfoText(), direct.GetInfoText());
        EXPECT_EQ(engine->GetFrameCount(), 50);
        EXPECT_EQ(engine->GetTotalSeconds(), 2);
        EXPECT_EQ(engine->GetFrameWidth(), 160);
        EXPECT_EQ(engine->GetFrameHeight(), 120);
        // With window 0 there is nowhere to draw, and ShowFrame must still succeed.
        EXPECT_EQ(engine->SetFrameWindow(0), 0ul);
        EXPECT_TRUE(engine->ShowFrame(3));
        // Closing clears the engine's numbers before the next file is opened in it.
        engine->CloseInfo();
        EXPECT_EQ(engine->GetFrameCount(), 0);
    }
    engine->Release();
}

// --- MPEG files of our own converter ------------------------------------------------------

struct OwnCase {
    // The preset is handed to the converter and also names the case; the type is what the report
    // must then call the file.
    const char* preset;
    const char* type;
};

class OwnProgramReport : public ::testing::TestWithParam<OwnCase> {};

TEST_P(OwnProgramReport, TypeAndFrameCountOfOurOwnPrograms) {
    TempDir dir;
    // The picture lasts 1.2 s, 30 frames at 25. The tone would run for 2 s, so -t cuts it to the
    // same length.
    const std::string avi =
        makeMedia(dir, "in.avi",
                  Args{"-f", "lavfi", "-i", "testsrc2=s=176x144:r=25:d=1.2"} + kSound +
                      Args{"-t", "1.2", "-c:v", "mjpeg", "-c:a", "pcm_s16le"});
    ASSERT_FALSE(avi.empty());
    const std::string out = dir.file("out.mpg");
    CommandResult r = runCommand({binDir() + "/kavelo-convert", "--quiet", "-y", "--preset",
                                  GetParam().preset, "--tv", "pal", avi, out});
    // Stops with the converter's own output when it fails, since there would be no finished file
    // to probe.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // No audio bit rate is compared here, so the fallback of 0 has no effect.
    const Facts f = probe(out, 0);
    morvane::MediaInfo info;
    ASSERT_TRUE(info.OpenInfo(out.c_str()));
    const std::string text = info.GetInfoText();
    EXPECT_EQ(
        text.rfind(std::string("File type:") + GetParam().type + "\r\n\r\nVideo Info:\r\n", 0), 0u)
        << spelled(text);
    // The duration runs to the last time stamp, as ffprobe's does: pictures
    // that share the last packet without a stamp of their own are not counted.
    const int frames = int(std::floor(f.duration * f.rate + 1e-6));
    // Bounds on the expected value itself. Without them two equal but absurd counts, such as zero
    // on both sides, would pass. 30 is the number of pictures put in.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 30);
    EXPECT_EQ(info.GetFrameCount(), frames);
    // Checks both lines together. A time of 0:00:01 means the reported length is at least one
    // second and below two, in keeping with the 1.2 s of input.
    EXPECT_NE(text.find("\tTotalFrame:" + std::to_string(frames) + "\r\n\tTotalTime:0:00:01\r\n"),
              std::string::npos)
        << spelled(text);
    EXPECT_EQ(info.GetFrameWidth(), f.width);
    EXPECT_EQ(info.GetFrameHeight(), f.height);
}

// The MPEG-1 and DVD presets must come out as different types, "Mpeg" and "Mpeg2".
INSTANTIATE_TEST_SUITE_P(Presets, OwnProgramReport,
                         ::testing::Values(OwnCase{"mpeg1", "Mpeg"}, OwnCase{"dvd", "Mpeg2"}),
                         [](const auto& info) { return std::string(info.param.preset); });

}  // namespace
}  // namespace kavelo::test
