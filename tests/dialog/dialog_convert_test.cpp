// Conversions through the dialog under Xvfb, with real mouse and key events
// and the real engine, checked with ffprobe, vcdimager and dvdauthor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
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

// Makes real clips with ffmpeg, converts them through the dialog and judges both the result on
// disk and what the window showed on the way. A typical test builds a harness, makes a clip in its
// folder, opens a mode, starts the job, rules out a refusal and then waits for Idle before it
// looks at messages or output. The harness collects the message boxes in order, and the helpers
// read that list, so an unexpected box also fails a test. Parameterised suites cover disc streams,
// stopping and AVI output; the single tests cover failures, closing, threading and the information
// button.
const std::vector<std::string> kMjpegPcm{"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"};
const std::vector<std::string> kH264Aac{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
// Four minutes for one job; a limit for a hung conversion, not an expected duration.
constexpr int kJobLimitMs = 240000;

// Typing a path and pressing Convert; true when the job started.
bool startConversion(DialogHarness& h, const std::string& input) {
    // The state is read straight after the click. Tests that expect a start mostly ignore the
    // result and use ASSERT_NOT_REFUSED first, which puts the dialog's own words into the failure.
    h.typeInput(QString::fromStdString(input));
    h.click("btnConvert");
    return h.dialog().convertState() == ConvertState::Converting;
}

// What the dialog said when the engine refused a valid input before
// starting; empty when it did not.
std::string refusal(DialogHarness& h) {
    // The second text is matched by its beginning because the back end's name follows, and a
    // reason may follow that. "Convert completed!" matches neither, so a very quick job is not
    // taken for a refused one.
    for (const SeenBox& box : h.boxes().seen) {
        if (box.text == "Convert error!" || box.text.startsWith("error convert to")) {
            return box.text.toStdString();
        }
    }
    return {};
}

// A macro because FAIL returns from the function it stands in: written here it ends the test
// itself, while in a helper it would end only the helper. It can stand only in functions that
// return void.
#define ASSERT_NOT_REFUSED(h, what)                                \
    if (const std::string said = refusal(h); !said.empty()) {      \
        FAIL() << what << " (the dialog said \"" << said << "\")"; \
    }

// With csv=p=0 ffprobe prints one line per stream, values only, such as "mpeg1video,352,288,25/1".
// The audio stream adds a line of its own, so callers search the text instead of comparing all of
// it.
std::string probe(const std::string& file, const char* entries) {
    return runCommand({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", file})
        .output;
}

// Compares every fourth pixel in both directions and wants more than a quarter of the samples
// changed, so small differences do not count. At 352x288 that is 88 x 72 = 6336 samples, and 1585
// of them must differ. Images of different sizes count as different.
bool differs(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return true;
    int changed = 0;
    for (int y = 0; y < a.height(); y += 4) {
        for (int x = 0; x < a.width(); x += 4) changed += a.pixel(x, y) != b.pixel(x, y);
    }
    return changed > (a.width() / 4) * (a.height() / 4) / 4;
}

struct JobSeen {
    QStringList percents;      // the label's texts, in order
    bool framesShown = false;  // the preview showed something else than its picture
    bool ended = false;
};

// Follows a started job to its end, watching the label and the preview; a
// screenshot once it passes 20 %.
JobSeen followJob(DialogHarness& h, const QImage& welcome, const std::string& shot) {
    JobSeen seen;
    bool shotTaken = false;
    seen.ended = DialogHarness::waitFor(
        [&] {
            const QString text = h.percentText();
            // Only a changed text is added, so the list's length counts the distinct steps the
            // label went through, not the polls.
            if (seen.percents.isEmpty() || seen.percents.last() != text) seen.percents << text;
            // The preview is compared only once the label shows real progress, and no longer after
            // the first hit, which saves a screen grab on each later poll.
            if (!seen.framesShown && text.endsWith('%') && text != "0%") {
                seen.framesShown = differs(h.previewOnScreen(), welcome);
            }
            // "42%" loses its sign and gives 42. The idle text "0/100" and "Stopped" do not end in
            // a percent sign and never get this far.
            if (!shotTaken && text.endsWith('%') && text.chopped(1).toInt() >= 20) {
                h.screenshot(shot);
                shotTaken = true;
            }
            // Tested last, so the label and the preview are sampled on the final poll too.
            return h.dialog().convertState() == ConvertState::Idle;
        },
        kJobLimitMs);
    return seen;
}

// The one message a finished conversion shows.
void expectCompleted(DialogHarness& h) {
    // The message can come after the state has turned Idle, so it gets its own wait. A failure
    // here leaves only this helper, before front() would read an empty list; the calling test goes
    // on.
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, 10000));
    EXPECT_EQ(h.boxes().seen.size(), 1u);
    EXPECT_EQ(h.boxes().seen.front().text, "Convert completed!");
    EXPECT_EQ(h.boxes().seen.front().title, "Info");
    EXPECT_EQ(h.percentText(), "100%");
}

// A folder for a test's own files, apart from the program folder's config.ini.
std::string workFolder(const DialogHarness& h) {
    // The tests that compare a whole folder listing need one in which nothing but their own files
    // can appear.
    const std::string folder = h.dir().file("work");
    std::filesystem::create_directories(folder);
    return folder;
}

// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    // Hidden entries are included so that a leftover temporary file with a leading dot is found as
    // well.
    for (const QString& name :
         QDir(QString::fromStdString(folder))
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        names.push_back(name.toStdString());
    }
    return names;
}

struct DiscCase {
    ConversionMode mode;
    const char* name;
    const char* tv;  // the "TV" key of config.ini
    const char* clipSize;
    const char* clipRate;
    const char* stream;  // what ffprobe reports of the video stream
    const char* clipName = "clip.avi";
    // A pointer to one of the option lists above, so a row can name another codec without copying
    // the list; it must not be null.
    const std::vector<std::string>* codec = &kMjpegPcm;
};

// GoogleTest finds this by the argument's type and prints the name in its reports, where it would
// otherwise dump the struct's bytes.
void PrintTo(const DiscCase& c, std::ostream* out) { *out << c.name; }

class DiscConversion : public testing::TestWithParam<DiscCase> {};

TEST_P(DiscConversion, ShowsProgressAndFramesAndWritesADiscStream) {
    const DiscCase c = GetParam();
    DialogHarness h;
    kavelo::convert::writeConfigValue("TV", c.tv);
    const std::string clip = makeClip(h.dir(), c.clipName, *c.codec, 3, c.clipSize, c.clipRate);
    h.open(c.mode);
    // The picture grabbed next is the baseline for framesShown, so the preview has to be on screen
    // first. A grab of an unpainted window would make the welcome picture itself look like a
    // frame.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.preview()));
    const QImage welcome = h.previewOnScreen();

    h.typeInput(QString::fromStdString(clip));
    auto* output = h.child<QLineEdit>("Edit_OutputFile");
    EXPECT_EQ(output->text().toStdString(), clip + ".mpg");
    h.screenshot(std::string(c.name) + "-typed");
    h.click("btnConvert");
    ASSERT_NOT_REFUSED(h, "the engine refused a valid file");
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);
    // The information button is off while a job runs and must be back on after it, which is
    // checked below.
    EXPECT_FALSE(h.child<QWidget>("btnInfo")->isEnabled());

    const JobSeen seen = followJob(h, welcome, std::string(c.name) + "-converting");
    ASSERT_TRUE(seen.ended);
    expectCompleted(h);
    EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 100);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    EXPECT_TRUE(h.preview().Image1->isVisible());
    // A label that jumped from its idle text straight to 100% would give fewer than four texts.
    EXPECT_GE(seen.percents.size(), 4) << seen.percents.join(' ').toStdString();
    EXPECT_TRUE(seen.framesShown) << "the preview kept the welcome picture";

    const std::string out = output->text().toStdString();
    const std::string streams = probe(out, "stream=codec_name,width,height,r_frame_rate");
    EXPECT_NE(streams.find(c.stream), std::string::npos) << streams;
    // ffprobe tells only codec, size and rate; the authoring tool has to accept the multiplexed
    // stream as well. VCD goes to vcdimager, the DVD modes to dvdauthor, and both write into the
    // test's own folder.
    const CommandResult tool =
        c.mode == ConversionMode::AviToVcd
            ? runCommand({"vcdimager", "-t", "vcd2", "-c", h.dir().file("image.cue"), "-b",
                          h.dir().file("image.bin"), out})
            : runCommand({"dvdauthor", "-o", h.dir().file("dvd"), "-t", out});
    EXPECT_EQ(tool.exitCode, 0) << tool.output;
}

// The 352x288 and 352x240 clips keep their size and rate, while the 1280x720 clip at 30 frames per
// second has to come out as 720x576 at 25.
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
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so "dvd-ntsc" becomes "dvd_ntsc".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

struct StopCase {
    ConversionMode mode;
    const char* input;  // its extension picks the shared clip
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.input; }

// Clips long and large enough to be still converting after 2 s, made once:
// an MJPEG AVI for the MPEG job, and one H.264 stream in MP4 and in MOV for
// the transcoder and libtessaly (cheap colour bars, which code fast).
class StopConversion : public testing::TestWithParam<StopCase> {
protected:
    // Runs once before the first case of the suite, so the slow encoding is paid for once. The
    // clips are only copied from afterwards, never converted in place.
    static void SetUpTestSuite() {
        clips_ = new TempDir;
        makeClip(*clips_, "long.avi", kMjpegPcm, 20, "720x576");
        const std::string mp4 = clips_->file("long.mp4");
        const CommandResult made = runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "smptebars=size=1280x720:rate=25:duration=60", "-f",
                                               "lavfi", "-i", "sine=duration=60", "-c:v", "libx264",
                                               "-preset", "ultrafast", "-c:a", "aac", mp4});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // With "-c copy" the streams are repackaged without encoding, so the MOV holds the very
        // same video as the MP4 and takes little time to make.
        ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-i", mp4, "-c", "copy",
                              clips_->file("long.mov")})
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    // The shared clip of the input's kind, copied into the test's folder.
    static std::string clipFor(const std::string& input, const std::string& folder) {
        // "tessaly.mov" takes its extension from the last dot and so gets a copy of long.mov under
        // its own name. An input without a dot would make substr throw, and so would copy_file if
        // the target already existed.
        const std::string to = folder + "/" + input;
        std::filesystem::copy_file(clips_->file("long" + input.substr(input.rfind('.'))), to);
        return to;
    }
    // Owned by the suite: set in SetUpTestSuite, deleted in TearDownTestSuite, and null outside
    // that span. It is static because each case gets a fixture object of its own.
    static inline TempDir* clips_ = nullptr;
};

// Stopped with the Convert button 2 s after the start: "Stopped", the bar
// back at 0, no message, the welcome picture back, and the folder holds only
// the input.
TEST_P(StopConversion, LeavesOnlyTheInputAndSaysStopped) {
    const StopCase c = GetParam();
    DialogHarness h;
    const std::string work = workFolder(h);
    const std::string clip = clipFor(c.input, work);
    h.open(c.mode);
    const QImage welcome = h.previewOnScreen();
    startConversion(h, clip);
    ASSERT_NOT_REFUSED(h, "the back end refused a valid file");
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);
    // The two seconds are split in two: after 1.5 s the preview must already show frames, and the
    // remaining half second leads up to the stop.
    QTest::qWait(1500);
    EXPECT_TRUE(differs(h.previewOnScreen(), welcome)) << "the preview shows no frames";
    h.screenshot(std::string("converting-") + c.input);
    QTest::qWait(500);
    // A job that had already ended would turn the next click into a new start, so the test gives
    // up here and reports any message. The list may be empty, hence the two conditionals.
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting)
        << "ended within 2 s" << (h.boxes().seen.empty() ? "" : ", saying: ")
        << (h.boxes().seen.empty() ? "" : h.boxes().seen.front().text.toStdString());
    h.click("btnConvert");
    // The click must leave Converting at once, even though the job may need longer to wind down;
    // Idle is awaited separately.
    EXPECT_NE(h.dialog().convertState(), ConvertState::Converting);
    ASSERT_TRUE(DialogHarness::waitFor(
        [&] { return h.dialog().convertState() == ConvertState::Idle; }, 60000));
    // The state can turn Idle before the GUI thread has handled the queued updates, so the label
    // has its own wait.
    ASSERT_TRUE(DialogHarness::waitFor([&] { return h.percentText() == "Stopped"; }, 5000));
    // Another second of events: a progress report still under way would overwrite "Stopped" or
    // move the bar, and the checks below would see it.
    QTest::qWait(1000);
    EXPECT_EQ(h.percentText(), "Stopped");
    EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 0);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    EXPECT_TRUE(h.preview().Image1->isVisible());
    EXPECT_FALSE(differs(h.previewOnScreen(), welcome)) << "the last frame stayed over the picture";
    // The streamed part is evaluated only when the check fails, and then the list is not empty, so
    // front() is valid.
    EXPECT_TRUE(h.boxes().seen.empty()) << h.boxes().seen.front().text.toStdString();
    EXPECT_EQ(folderNames(work), std::vector<std::string>{c.input});
    h.screenshot(std::string("stopped-") + c.input);
}

// One case for the MPEG job, one for the transcoder and two for libtessaly, which is reached both
// by an MP4 in AllToAvi and by a MOV in MovToAvi.
INSTANTIATE_TEST_SUITE_P(BackEnds, StopConversion,
                         testing::Values(StopCase{ConversionMode::AviToDvd, "dvd.avi"},
                                         StopCase{ConversionMode::AllToDivx, "divx.mp4"},
                                         StopCase{ConversionMode::AllToAvi, "tessaly.mp4"},
                                         StopCase{ConversionMode::MovToAvi, "tessaly.mov"}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             // The extension stays in the name, as tessaly_mp4 and tessaly_mov,
                             // because names within a suite must be unique.
                             std::string name = info.param.input;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Files named like the engine's streams keep their bytes: those beside an
// output the user chose, and those beside the dialog's own output name.
TEST(DialogConversion, FilesNamedLikeTheStreamsKeepTheirBytes) {
    struct DecoyCase {
        const char* output;  // nullptr: the name the dialog derives
        std::vector<std::string> decoys;
    };
    // The decoys carry the output's name with .mpg exchanged for .m2v or .mp2. The derived output
    // is clip.avi.mpg, so its neighbours are clip.avi.m2v and clip.avi.mp2.
    const DecoyCase cases[] = {{"victim.mpg", {"victim.m2v", "victim.mp2"}},
                               {nullptr, {"clip.avi.m2v", "clip.avi.mp2"}}};
    for (const DecoyCase& c : cases) {
        SCOPED_TRACE(c.decoys.front());
        DialogHarness h;
        const std::string work = workFolder(h);
        // The clip goes into the work folder, which workFolder has to create first.
        const std::string clip = makeClip(h.dir(), "work/clip.avi", kMjpegPcm, 1);
        std::vector<std::string> expected{"clip.avi"};
        for (const std::string& decoy : c.decoys) {
            // Each decoy's text contains its own name, so one file overwritten with the other
            // would be noticed too.
            writeFile(work + "/" + decoy, "the user's own " + decoy);
            expected.push_back(decoy);
        }
        h.open(ConversionMode::AviToDvd);
        h.typeInput(QString::fromStdString(clip));
        auto* output = h.child<QLineEdit>("Edit_OutputFile");
        if (c.output) {
            output->clear();
            QTest::keyClicks(output, QString::fromStdString(work + "/" + c.output));
        }
        // Read back from the field, which covers the typed and the derived name alike.
        expected.push_back(QFileInfo(output->text()).fileName().toStdString());
        h.click("btnConvert");
        ASSERT_NOT_REFUSED(h, "the engine refused a valid AVI file");
        ASSERT_TRUE(DialogHarness::waitFor(
            [&] { return h.dialog().convertState() == ConvertState::Idle; }, kJobLimitMs));
        expectCompleted(h);
        for (const std::string& decoy : c.decoys) {
            EXPECT_EQ(readFile(work + "/" + decoy), "the user's own " + decoy);
        }
        std::sort(expected.begin(), expected.end());
        // Equal listings show two things: no decoy is gone, and the job left no working files
        // beside the output. The first case must give clip.avi, victim.m2v, victim.mp2 and
        // victim.mpg.
        EXPECT_EQ(folderNames(work), expected);
    }
}

TEST(DialogConversion, ANonAviInputInAnMpegModeIsAConvertError) {
    DialogHarness h;
    // The extension fits the mode and only the content is wrong, so the refusal has to come from
    // looking into the file.
    const std::string text = h.dir().file("notes.avi");
    writeFile(text, "These are notes, not a video.\n");
    h.open(ConversionMode::AviToVcd);
    EXPECT_FALSE(startConversion(h, text));
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, 5000));
    const SeenBox& box = h.boxes().seen.front();
    EXPECT_EQ(box.text, "Convert error!");
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // The label keeps its idle text because the job never started; a failed job shows "Failed"
    // instead.
    EXPECT_EQ(h.percentText(), "0/100");
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
}

// An output in a folder that does not exist fails before any work, with the
// engine's reason under the design's text.
TEST(DialogConversion, AnUnwritableOutputSaysTheEnginesReason) {
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), "clip.avi", kMjpegPcm, 1);
    h.open(ConversionMode::AviToVcd);
    h.typeInput(QString::fromStdString(clip));
    // The folder "gone" is never created, so the path cannot be opened for writing.
    h.child<QLineEdit>("Edit_OutputFile")
        ->setText(QString::fromStdString(h.dir().file("gone/out.mpg")));
    h.boxes().shots = "refused";
    h.click("btnConvert");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, 10000));
    const QStringList lines = h.boxes().seen.front().text.split('\n');
    // A message of one line would be the design's text without a reason, and lines[0] and
    // lines.back() would then be the same line.
    ASSERT_GE(lines.size(), 2) << h.boxes().seen.front().text.toStdString();
    EXPECT_TRUE(lines[0] == "error convert to mpeg" ||
                lines[0] == "Can not complete the converting.")
        << lines[0].toStdString();
    // The reason has to name the path, so that the user can tell which file could not be written.
    EXPECT_TRUE(lines.back().contains("gone/out.mpg")) << lines.back().toStdString();
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
    EXPECT_EQ(h.percentText(), "Failed");
}

// The output's folder taken away while the job runs: the job fails at its
// end, and the warning that suggests converting to AVI first carries the
// engine's reason on a line of its own.
TEST(DialogConversion, AJobThatFailsSuggestsConvertingToAviFirst) {
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), "clip.avi", kMjpegPcm, 2);
    const std::filesystem::path folder = h.dir().file("out");
    std::filesystem::create_directory(folder);
    h.open(ConversionMode::AviToVcd);
    h.typeInput(QString::fromStdString(clip));
    h.child<QLineEdit>("Edit_OutputFile")
        ->setText(QString::fromStdString((folder / "out.mpg").string()));
    h.boxes().shots = "failed";
    h.click("btnConvert");
    // Has to come before the folder is removed: it shows that the start went through, so the
    // failure seen later belongs to the running job.
    ASSERT_NOT_REFUSED(h, "the engine refused a valid AVI file");
    std::filesystem::remove_all(folder);
    // The full job limit, because the missing folder is noticed only when the job reaches its end.
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, kJobLimitMs));
    const SeenBox& box = h.boxes().seen.front();
    const QString designText = kavelo::convert::kEngineFailureText;
    ASSERT_TRUE(box.text.startsWith(designText)) << box.text.toStdString();
    // Whatever follows the fixed text is the engine's reason; trimming keeps a bare line break
    // from passing for one.
    EXPECT_FALSE(box.text.mid(designText.size()).trimmed().isEmpty())
        << "no reason under the message";
    EXPECT_EQ(box.title, "Kavelo Video Convert");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(h.percentText(), "Failed");
    EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 0);
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    EXPECT_TRUE(h.preview().Image1->isVisible());
    h.screenshot("failed");
}

TEST(DialogConversion, ClosingWhileConvertingAsksFirst) {
    DialogHarness h;
    // The clip has to be long enough to be still converting after the first question and the pause
    // that follows it.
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
    // Time for a dialog that ignored the Cancel to close or stop its job before the two checks.
    QTest::qWait(300);
    EXPECT_TRUE(h.dialog().isVisible());
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Converting);

    h.boxes().answer = QMessageBox::Ok;
    h.click("TransparentButton1");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.dialog().isVisible(); }, 10000));
    // One question per click and nothing else: a job stopped by closing reports neither completion
    // nor failure.
    EXPECT_EQ(h.boxes().seen.size(), 2u);
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
    EXPECT_TRUE(h.mainWindow().isVisible());
    // The preview is a window of its own, so it has to be hidden along with the dialog, while the
    // main window stays.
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

    // Events run again only at the last wait, so the label must keep this text through the whole
    // blocked stretch.
    const QString before = h.percentText();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJobLimitMs);
    // Plain sleeps, because qWait or waitFor would process events and unblock the very thread the
    // test holds up. The state can be polled here since it changes without the GUI's event loop.
    while (h.dialog().convertState() != ConvertState::Idle &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Idle) << "the job waited for the GUI";
    EXPECT_EQ(h.percentText(), before);  // nothing visible changed off the GUI thread
    // Now events run again, and the updates queued in the meantime must bring the label to its
    // end.
    ASSERT_TRUE(DialogHarness::waitFor([&] { return h.percentText() == "100%"; }, 10000));
}

struct TranscodeCase {
    ConversionMode mode;
    const char* input;
    std::vector<std::string> codec;
    const char* video;  // ffprobe's "codec,tag" of the result, a regular expression
    const char* audio;
    // Compared with the dialog's movMode() after the start, to tell which of the two engines took
    // the job.
    bool throughTessaly;
};

void PrintTo(const TranscodeCase& c, std::ostream* out) { *out << c.input; }

class TranscodeConversion : public testing::TestWithParam<TranscodeCase> {};

TEST_P(TranscodeConversion, WritesTheModesAvi) {
    const TranscodeCase c = GetParam();
    DialogHarness h;
    const std::string clip = makeClip(h.dir(), c.input, c.codec, 3);
    h.open(c.mode);
    const QImage welcome = h.previewOnScreen();
    startConversion(h, clip);
    ASSERT_NOT_REFUSED(h, "the engine refused a valid file");
    // The output alone would not show a wrong route, since AllToAvi yields mjpeg and pcm_s16le on
    // both.
    EXPECT_EQ(h.dialog().movMode(), c.throughTessaly);
    // Position 4 is the dot after a four-letter stem, so "clip.mp4" becomes "clip-mp4". An input
    // with a stem of another length would have the wrong character replaced.
    const std::string name = std::string(c.input).replace(4, 1, "-");
    ASSERT_TRUE(followJob(h, welcome, name + "-converting").ended);
    expectCompleted(h);
    const std::string out = clip + ".avi";
    // The text holds a line for the video and one for the audio, and both patterns are searched in
    // all of it.
    const std::string streams = probe(out, "stream=codec_name,codec_tag_string");
    EXPECT_TRUE(std::regex_search(streams, std::regex(c.video))) << streams;
    EXPECT_TRUE(std::regex_search(streams, std::regex(c.audio))) << streams;
}

// AllToAvi takes an MKV through the transcoder but a MOV or MP4 through libtessaly, while
// AllToDivx keeps even an MP4 on the transcoder. The inputs switch between clip and film because
// the test names come from them, and two cases with clip.mp4 would clash.
INSTANTIATE_TEST_SUITE_P(Modes, TranscodeConversion,
                         testing::Values(TranscodeCase{ConversionMode::AllToDivx,
                                                       "clip.mp4",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mpeg4",
                                                       "mp3",
                                                       false},
                                         TranscodeCase{ConversionMode::AllToAvi,
                                                       "clip.mkv",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mjpeg",
                                                       "pcm_s16le",
                                                       false},
                                         TranscodeCase{ConversionMode::AllToAvi,
                                                       "clip.mov",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mjpeg",
                                                       "pcm_s16le",
                                                       true},
                                         TranscodeCase{ConversionMode::AllToAvi,
                                                       "film.mp4",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mjpeg",
                                                       "pcm_s16le",
                                                       true},
                                         TranscodeCase{ConversionMode::MovToAvi,
                                                       "film.mov",
                                                       {"-c:v", "libx264", "-c:a", "aac"},
                                                       "mjpeg",
                                                       "pcm_s16le",
                                                       true}),
                         [](const testing::TestParamInfo<TranscodeCase>& info) {
                             return std::string(info.param.input).replace(4, 1, "_");
                         });

// The modes the disc cases above leave out end with the same words.
TEST(DialogConversion, PlainMpegAndSuperVcdModesSayCompleted) {
    const std::pair<ConversionMode, const char*> modes[] = {
        {ConversionMode::AviToMpg1, "mpeg1video"},
        {ConversionMode::AviToMpg2, "mpeg2video"},
        {ConversionMode::AviToSvcd, "mpeg2video"}};
    for (const auto& [mode, codec] : modes) {
        // The title in the trace tells which mode failed, as the three share one test body.
        SCOPED_TRACE(kavelo::convert::modeSpec(mode).title);
        DialogHarness h;
        const std::string clip = makeClip(h.dir(), "clip.avi", kMjpegPcm, 1);
        h.open(mode);
        startConversion(h, clip);
        ASSERT_NOT_REFUSED(h, "the engine refused a valid AVI file");
        ASSERT_TRUE(DialogHarness::waitFor(
            [&] { return h.dialog().convertState() == ConvertState::Idle; }, kJobLimitMs));
        expectCompleted(h);
        // The container alone would look alike in all three modes, so the codec inside is checked.
        EXPECT_NE(probe(clip + ".mpg", "stream=codec_name").find(codec), std::string::npos);
    }
}

// The information button on an MP4 with AAC at 128 kbit/s: the bit rate in
// kbit/s, the frame rate and both codecs.
TEST(DialogInformation, AnAacMp4ShowsKbitPerSecondFrameRateAndCodecs) {
    DialogHarness h;
    const std::string path = h.dir().file("song.mp4");
    // Pink noise gives the AAC encoder enough to fill its 128k; on simple sound it can average far
    // less, and the exact "128 kbit/s" line would not come out.
    const CommandResult made =
        runCommand({"ffmpeg", "-v",    "error", "-y",
                    "-f",     "lavfi", "-i",    "testsrc=size=320x240:rate=30:duration=2",
                    "-f",     "lavfi", "-i",    "anoisesrc=d=2:c=pink:r=44100:a=0.3",
                    "-ac",    "2",     "-c:v",  "libx264",
                    "-c:a",   "aac",   "-b:a",  "128k",
                    path});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    h.open(ConversionMode::AllToAvi);
    h.typeInput(QString::fromStdString(path));
    h.click("btnInfo");
    // The lines arrive some time after the click, so the test waits for them before it reads the
    // caption.
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.infoLines.isEmpty(); }, 20000));
    EXPECT_EQ(h.infoCaption, "File Information");
    const QStringList& lines = h.infoLines;
    // contains compares whole entries, so the leading tab, the unit and the three decimals of the
    // frame rate are all part of the check.
    EXPECT_TRUE(lines.contains("\tBit Rate:128 kbit/s")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("\tFrame Rate:30.000")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("\tCodec:MPEG-4 AAC")) << lines.join('|').toStdString();
    // The video codec is matched by its beginning only, so more text may follow "H.264", but
    // exactly one line may start that way.
    EXPECT_TRUE(lines.filter(QRegularExpression("^\tCodec:H\\.264")).size() == 1)
        << lines.join('|').toStdString();
}

}  // namespace
}  // namespace kavelo::test
