// Conversions through the dialog under Xvfb, with real mouse and key events
// and the real engine, checked with ffprobe, vcdimager and dvdauthor.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <chrono>
#include <regex>
#include <thread>

#include "convert/convert_messages.h"
#include "convert/convert_settings.h"
#include "dialog_harness.h"
#include "run_command.h"

namespace kavelo::test {
namespace {

using kavelo::convert::ConvertState;
using plovex::ConversionMode;

const std::vector<std::string> kMjpegPcm{"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"};
const std::vector<std::string> kH264Aac{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
constexpr int kJobLimitMs = 240000;

// Typing a path and pressing Convert; true when the job started.
bool startConversion(DialogHarness& h, const std::string& input) {
    h.typeInput(QString::fromStdString(input));
    h.click("btnConvert");
    return h.dialog().convertState() == ConvertState::Converting;
}

// What the dialog said when the engine refused a valid input before
// starting; empty when it did not.
std::string refusal(DialogHarness& h) {
    for (const SeenBox& box : h.boxes().seen) {
        if (box.text == "Convert error!" || box.text.startsWith("error convert to")) {
            return box.text.toStdString();
        }
    }
    return {};
}

#define ASSERT_NOT_REFUSED(h, what)                               \
    if (const std::string said = refusal(h); !said.empty()) {     \
        FAIL() << what << " (the dialog said \"" << said << "\")"; \
    }

std::string probe(const std::string& file, const char* entries) {
    return runCommand({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", file})
        .output;
}

bool differs(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return true;
    int changed = 0;
    for (int y = 0; y < a.height(); y += 4) {
        for (int x = 0; x < a.width(); x += 4) changed += a.pixel(x, y) != b.pixel(x, y);
    }
    return changed > (a.width() / 4) * (a.height() / 4) / 4;
}

struct DiscCase {
    ConversionMode mode;
    const char* name;
    const char* tv;  // the "TV" key of config.ini
    const char* clipSize;
    const char* clipRate;
    const char* stream;  // what ffprobe reports of the video stream
    const char* clipName = "clip.avi";
    const std::vector<std::string>* codec = &kMjpegPcm;
};

void PrintTo(const DiscCase& c, std::ostream* out) { *out << c.name; }

class DiscConversion : public testing::TestWithParam<DiscCase> {};

TEST_P(DiscConversion, ShowsProgressAndFramesAndWritesADiscStream) {
    const DiscCase c = GetParam();
    DialogHarness h;
    kavelo::convert::writeConfigValue("TV", c.tv);
    const std::string clip = makeClip(h.dir(), c.clipName, *c.codec, 3, c.clipSize, c.clipRate);
    h.open(c.mode);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.preview()));
    const QImage welcome = h.previewOnScreen();

    h.typeInput(QString::fromStdString(clip));
    auto* output = h.child<QLineEdit>("Edit_OutputFile");
    EXPECT_EQ(output->text().toStdString(), clip + ".mpg");
    h.screenshot(std::string(c.name) + "-typed");
    h.click("btnConvert");
    ASSERT_NOT_REFUSED(h, "the engine refused a valid file");
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);
    EXPECT_FALSE(h.child<QWidget>("btnInfo")->isEnabled());

    QStringList percents;
    bool framesShown = false, shotTaken = false;
    ASSERT_TRUE(DialogHarness::waitFor(
        [&] {
            const QString text = h.percentText();
            if (percents.isEmpty() || percents.last() != text) percents << text;
            if (!framesShown && text.endsWith('%') && text != "0%") {
                framesShown = differs(h.previewOnScreen(), welcome);
            }
            if (!shotTaken && text.endsWith('%') && text.chopped(1).toInt() >= 20) {
                h.screenshot(std::string(c.name) + "-converting");
                shotTaken = true;
            }
            return h.dialog().convertState() == ConvertState::Idle;
        },
        kJobLimitMs));
    DialogHarness::waitFor([&] { return h.percentText() == "100%"; }, 5000);

    EXPECT_EQ(h.percentText(), "100%");
    EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 100);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    EXPECT_TRUE(h.preview().Image1->isVisible());
    EXPECT_GE(percents.size(), 4) << percents.join(' ').toStdString();
    EXPECT_TRUE(framesShown) << "the preview kept the welcome picture";
    EXPECT_TRUE(h.boxes().seen.empty()) << h.boxes().seen.front().text.toStdString();

    const std::string out = output->text().toStdString();
    const std::string streams = probe(out, "stream=codec_name,width,height,r_frame_rate");
    EXPECT_NE(streams.find(c.stream), std::string::npos) << streams;
    const CommandResult tool =
        c.mode == ConversionMode::AviToVcd
            ? runCommand({"vcdimager", "-t", "vcd2", "-c", h.dir().file("image.cue"), "-b",
                          h.dir().file("image.bin"), out})
            : runCommand({"dvdauthor", "-o", h.dir().file("dvd"), "-t", out});
    EXPECT_EQ(tool.exitCode, 0) << tool.output;
}

INSTANTIATE_TEST_SUITE_P(Modes, DiscConversion,
                         testing::Values(DiscCase{ConversionMode::AviToVcd, "vcd", "PAL", "352x288",
                                                  "25", "mpeg1video,352,288,25/1"},
                                         DiscCase{ConversionMode::AviToDvd, "dvd", "PAL", "352x288",
                                                  "25", "mpeg2video,352,288,25/1"},
                                         DiscCase{ConversionMode::AviToDvd, "dvd-ntsc", "NTSC",
                                                  "352x240", "30000/1001",
                                                  "mpeg2video,352,240,30000/1001"},
                                         // A phone's MP4 goes straight to a 16:9 DVD.
                                         DiscCase{ConversionMode::AviToDvd, "dvd-mp4", "PAL",
                                                  "1280x720", "30", "mpeg2video,720,576,25/1",
                                                  "phone.mp4", &kH264Aac}),
                         [](const testing::TestParamInfo<DiscCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(DialogConversion, StoppingMidwayReturnsToIdleWithoutAMessage) {
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), "long.avi", kMjpegPcm, 20);
    h.open(ConversionMode::AviToDvd);
    const QImage welcome = h.previewOnScreen();
    startConversion(h, clip);
    ASSERT_NOT_REFUSED(h, "the engine refused a valid AVI file");
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);
    ASSERT_TRUE(DialogHarness::waitFor([&] { return h.percentText().endsWith('%'); }, 60000));
    QTest::qWait(300);  // frames are being drawn
    h.click("btnConvert");
    EXPECT_NE(h.dialog().convertState(), ConvertState::Converting);
    ASSERT_TRUE(DialogHarness::waitFor(
        [&] { return h.dialog().convertState() == ConvertState::Idle; }, 60000));
    QTest::qWait(1000);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    EXPECT_TRUE(h.preview().Image1->isVisible());
    EXPECT_FALSE(differs(h.previewOnScreen(), welcome)) << "the last frame stayed over the picture";
    EXPECT_TRUE(h.boxes().seen.empty()) << h.boxes().seen.front().text.toStdString();
    h.screenshot("dvd-stopped");
}

TEST(DialogConversion, ANonAviInputInAnMpegModeIsAConvertError) {
    DialogHarness h;
    const std::string text = h.dir().file("notes.avi");
    writeFile(text, "These are notes, not a video.\n");
    h.open(ConversionMode::AviToVcd);
    EXPECT_FALSE(startConversion(h, text));
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, 5000));
    const SeenBox& box = h.boxes().seen.front();
    EXPECT_EQ(box.text, "Convert error!");
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(h.percentText(), "0/100");
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
}

// An output in a folder that does not exist: the engine starts and then fails.
TEST(DialogConversion, AJobThatFailsSuggestsConvertingToAviFirst) {
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), "clip.avi", kMjpegPcm, 2);
    h.open(ConversionMode::AviToVcd);
    h.typeInput(QString::fromStdString(clip));
    h.child<QLineEdit>("Edit_OutputFile")
        ->setText(QString::fromStdString(h.dir().file("gone/out.mpg")));
    h.click("btnConvert");
    ASSERT_NOT_REFUSED(h, "the engine refused a valid AVI file");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, kJobLimitMs));
    const SeenBox& box = h.boxes().seen.front();
    EXPECT_EQ(box.text.toStdString(), kavelo::convert::kEngineFailureText);
    EXPECT_EQ(box.title, "Kavelo Video Convert");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    EXPECT_TRUE(h.preview().Image1->isVisible());
}

TEST(DialogConversion, ClosingWhileConvertingAsksFirst) {
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), "long.avi", kMjpegPcm, 20);
    h.open(ConversionMode::AviToDvd);
    startConversion(h, clip);
    ASSERT_NOT_REFUSED(h, "the engine refused a valid AVI file");
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);

    h.boxes().answer = QMessageBox::Cancel;
    h.click("TransparentButton1");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, 5000));
    EXPECT_EQ(h.boxes().seen.back().text, "Stop the converting?");
    EXPECT_EQ(h.boxes().seen.back().title, "Sure");
    QTest::qWait(300);
    EXPECT_TRUE(h.dialog().isVisible());
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Converting);

    h.boxes().answer = QMessageBox::Ok;
    h.click("TransparentButton1");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.dialog().isVisible(); }, 10000));
    EXPECT_EQ(h.boxes().seen.size(), 2u);
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
    EXPECT_TRUE(h.mainWindow().isVisible());
    EXPECT_FALSE(h.preview().isVisible());
}

// The answers to the engine never wait for the GUI thread: with the GUI
// thread blocked (no events processed) the job still runs to its end.
TEST(DialogConversion, TheEngineIsAnsweredWhileTheGuiThreadIsBlocked) {
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), "clip.avi", kMjpegPcm, 2);
    h.open(ConversionMode::AviToVcd);
    startConversion(h, clip);
    ASSERT_NOT_REFUSED(h, "the engine refused a valid AVI file");
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);

    const QString before = h.percentText();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJobLimitMs);
    while (h.dialog().convertState() != ConvertState::Idle &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Idle) << "the job waited for the GUI";
    EXPECT_EQ(h.percentText(), before);  // nothing visible changed off the GUI thread
    ASSERT_TRUE(DialogHarness::waitFor([&] { return h.percentText() == "100%"; }, 10000));
}

struct TranscodeCase {
    ConversionMode mode;
    const char* input;
    std::vector<std::string> codec;
    const char* video;  // ffprobe's "codec,tag" of the result, a regular expression
    const char* audio;
};

void PrintTo(const TranscodeCase& c, std::ostream* out) { *out << c.input; }

class TranscodeConversion : public testing::TestWithParam<TranscodeCase> {};

TEST_P(TranscodeConversion, WritesTheModesAvi) {
    const TranscodeCase c = GetParam();
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), c.input, c.codec, 2);
    h.open(c.mode);
    startConversion(h, clip);
    ASSERT_NOT_REFUSED(h, "the engine refused a valid file");
    if (h.dialog().movMode() && !libtessalyBuilt())
        GTEST_SKIP() << "libtessaly.so is not built yet";
    ASSERT_TRUE(DialogHarness::waitFor(
        [&] { return h.dialog().convertState() == ConvertState::Idle; }, kJobLimitMs));
    QTest::qWait(300);
    const std::string out = clip + ".avi";
    const std::string streams = probe(out, "stream=codec_name,codec_tag_string");
    EXPECT_TRUE(std::regex_search(streams, std::regex(c.video))) << streams;
    EXPECT_TRUE(std::regex_search(streams, std::regex(c.audio))) << streams;
    if (h.dialog().movMode()) {
        ASSERT_FALSE(h.boxes().seen.empty());
        EXPECT_EQ(h.boxes().seen.back().text, "Convert completed!");
        EXPECT_EQ(h.boxes().seen.back().title, "Info");
    } else {
        EXPECT_TRUE(h.boxes().seen.empty());
        EXPECT_EQ(h.percentText(), "100%");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TranscodeConversion,
                         testing::Values(TranscodeCase{ConversionMode::AllToDivx,
                                                       "clip.mp4",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mpeg4",
                                                       "mp3"},
                                         TranscodeCase{ConversionMode::AllToAvi,
                                                       "clip.mkv",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mjpeg",
                                                       "pcm_s16le"},
                                         TranscodeCase{ConversionMode::AllToAvi,
                                                       "clip.mov",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mjpeg",
                                                       "pcm_s16le"}),
                         [](const testing::TestParamInfo<TranscodeCase>& info) {
                             return std::string(info.param.input).replace(4, 1, "_");
                         });

}  // namespace
}  // namespace kavelo::test
