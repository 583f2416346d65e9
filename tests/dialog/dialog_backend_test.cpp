// Which engine conversion each mode starts, with which preset and TV
// standard, and what a refused start says; a scripted engine stands in for
// the back ends, so every mode also gets its "converting" screenshot.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include "convert/convert_settings.h"
#include "dialog_harness.h"
#include "scripted_engine.h"

namespace kavelo::test {
namespace {

using kavelo::convert::ConvertState;
using plovex::ConversionMode;

// Drives the dialog in front of a ScriptedEngine and compares what reached the engine with what
// the user was shown. The tests over kCases build a fresh harness per row, type a one-byte clip
// path, press btnConvert and then read two sides: ScriptedCalls for the request, and the label,
// bar and message boxes for the answer. The engine's flag decides whether the start is accepted,
// and its optional number how far the progress gets, so stopping, completion and refusal are
// reached without any real video.
struct BackendCase {
    ConversionMode mode;
    const char* tv;       // the "TV" key
    const char* started;  // what the engine was asked for
    const char* refusal;  // the message of a refused start
    const char* shot;
};

// The last number of an mpeg request follows the TV key, 1 for PAL and 0 for NTSC, and the first
// one follows the mode. AviToVcd with NTSC must therefore ask for "mpeg 1 0". The divx and avi
// requests carry no numbers, so TV has no part in them.
const BackendCase kCases[] = {
    {ConversionMode::AviToMpg1, "PAL", "mpeg 0 1", "error convert to mpeg", "mpg1"},
    {ConversionMode::AviToMpg2, "PAL", "mpeg 2 1", "error convert to mpeg", "mpg2"},
    {ConversionMode::AviToVcd, "NTSC", "mpeg 1 0", "error convert to mpeg", "vcd-ntsc"},
    {ConversionMode::AviToSvcd, "PAL", "mpeg 3 1", "error convert to mpeg", "svcd"},
    {ConversionMode::AviToDvd, "NTSC", "mpeg 4 0", "error convert to mpeg", "dvd-ntsc"},
    {ConversionMode::AllToDivx, "PAL", "divx", "error convert to divx", "divx"},
    {ConversionMode::AllToAvi, "PAL", "avi", "error convert to avi", "avi"},
};

TEST(EngineBackends, EachModeStartsItsConversionAndStopsOnTheButton) {
    for (const BackendCase& c : kCases) {
        SCOPED_TRACE(c.shot);
        // Declared before the harness because the engine keeps reporting into it by reference;
        // locals are destroyed in reverse order, so it outlives the dialog and its engine.
        ScriptedCalls calls;
        DialogHarness h(nullptr, [&calls] { return new ScriptedEngine(calls, true); });
        kavelo::convert::writeConfigValue("TV", c.tv);
        const std::string clip = h.dir().file("clip.avi");
        writeFile(clip, "x");
        h.open(c.mode);
        h.typeInput(QString::fromStdString(clip));
        h.click("btnConvert");
        ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);
        EXPECT_EQ(calls.started, c.started);
        EXPECT_EQ(calls.input, clip);
        EXPECT_EQ(calls.output, h.child<QLineEdit>("Edit_OutputFile")->text().toStdString());
        EXPECT_EQ(calls.window, h.preview().PreviewWindowId());
        // Without a third argument the scripted engine holds at 42 %, which leaves the job running
        // for the screenshot and for the second click.
        ASSERT_TRUE(DialogHarness::waitFor([&] { return h.percentText() == "42%"; }, 5000));
        EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 42);
        h.screenshot(std::string(c.shot) + "-converting");

        h.click("btnConvert");
        ASSERT_TRUE(DialogHarness::waitFor(
            [&] { return h.dialog().convertState() == ConvertState::Idle; }, 5000));
        // Events run a little longer after Idle, so that a late message or label change would show
        // up in the checks below.
        QTest::qWait(100);
        EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
        EXPECT_TRUE(h.boxes().seen.empty());
        EXPECT_EQ(h.percentText(), "Stopped");
        EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 0);
        if (c.mode == ConversionMode::AviToDvd) h.screenshot("dvd-ntsc-stopped");
    }
}

TEST(EngineBackends, EachModeSaysItsConversionCompleted) {
    for (const BackendCase& c : kCases) {
        SCOPED_TRACE(c.shot);
        ScriptedCalls calls;
        DialogHarness h(nullptr, [&calls] { return new ScriptedEngine(calls, true, 100); });
        const std::string clip = h.dir().file("clip.avi");
        writeFile(clip, "x");
        h.open(c.mode);
        h.typeInput(QString::fromStdString(clip));
        h.click("btnConvert");
        // The box has to exist before seen[0] is read, hence an ASSERT and not an EXPECT.
        ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, 5000));
        EXPECT_EQ(h.boxes().seen[0].text, "Convert completed!");
        EXPECT_EQ(h.boxes().seen[0].title, "Info");
        EXPECT_EQ(h.boxes().seen[0].icon, QMessageBox::Information);
        EXPECT_EQ(h.percentText(), "100%");
        EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 100);
        EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
    }
}

// Yes to the replace question converts onto the existing file.
TEST(EngineBackends, YesToTheReplaceQuestionStartsTheConversion) {
    ScriptedCalls calls;
    DialogHarness h(nullptr, [&calls] { return new ScriptedEngine(calls, true, 100); });
    const std::string clip = h.dir().file("clip.avi");
    writeFile(clip, "x");
    // The dialog appends .mpg to the whole input name, so clip.avi gives clip.avi.mpg and this
    // file is in the way.
    writeFile(clip + ".mpg", "old");
    h.open(ConversionMode::AviToVcd);
    h.typeInput(QString::fromStdString(clip));
    // The answer must be in place before the click that brings the question up.
    h.boxes().answer = QMessageBox::Yes;
    h.boxes().shots = "replace";
    h.click("btnConvert");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return h.boxes().seen.size() == 2; }, 5000));
    EXPECT_EQ(h.boxes().seen[0].text, "clip.avi.mpg already exists. Replace it?");
    EXPECT_EQ(calls.output, clip + ".mpg");
    EXPECT_EQ(h.boxes().seen[1].text, "Convert completed!");
}

TEST(EngineBackends, ARefusedStartNamesItsBackEnd) {
    for (const BackendCase& c : kCases) {
        SCOPED_TRACE(c.shot);
        ScriptedCalls calls;
        DialogHarness h(nullptr, [&calls] { return new ScriptedEngine(calls, false); });
        const std::string clip = h.dir().file("clip.avi");
        writeFile(clip, "x");
        h.open(c.mode);
        h.typeInput(QString::fromStdString(clip));
        h.click("btnConvert");
        // Checked with no wait: a refused start has to show its one message before the click
        // returns.
        ASSERT_EQ(h.boxes().seen.size(), 1u);
        EXPECT_EQ(h.boxes().seen[0].text, c.refusal);
        EXPECT_EQ(h.boxes().seen[0].title, "error");
        EXPECT_EQ(h.boxes().seen[0].icon, QMessageBox::NoIcon);
        // The label keeps its idle text, since no job ever began; "Stopped" belongs to a job that
        // ran.
        EXPECT_EQ(h.percentText(), "0/100");
        EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
        EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    }
}

}  // namespace
}  // namespace kavelo::test
