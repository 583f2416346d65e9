// The MOV back end through the dialog, with a scripted converter in place of
// libtessaly.so that notifies from its own thread as the library does: the
// file check, progress, each outcome's message and stopping.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <atomic>
#include <thread>

#include "dialog_harness.h"

namespace kavelo::test {
namespace {

using kavelo::convert::ConvertState;
using plovex::ConversionMode;

// A converter whose course is fixed by its constructor: whether it accepts the file, how it ends,
// and whether it runs until stopped. StartConvert launches a worker thread that sends the notices,
// so the dialog has to cope with calls from outside the GUI thread.
class ScriptedTessaly : public Tessaly {
public:
    ScriptedTessaly(bool accepts, int32_t outcome, bool runsUntilStopped)
        : accepts_(accepts), outcome_(outcome), endless_(runsUntilStopped) {}
    // The object deletes itself, so it must come from `new`, as the factories in the tests do, and
    // must not be touched afterwards.
    void Release() override { delete this; }
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
    void SetFiles(const char* input, const char* output) override {
        input_ = input;
        output_ = output;
    }
    void SetNotify(unsigned long window, MovNotify notify) override {
        window_ = window;
        notify_ = notify;
    }
    void StartConvert() override {
        // Cleared before the thread starts, or an earlier stop would end the new run at once. A
        // finished worker stays joinable until StopConvert, which must therefore come before any
        // second start.
        stop_ = false;
        worker_ = std::thread([this] { run(); });
    }
    void StopConvert() override {
        // The flag comes first, then the join waits until the worker has sent its last notice, so
        // none arrives after this returns. The joinable check makes a repeated call harmless. It
        // must not be called from within the notify callback, where the thread would join itself.
        stop_ = true;
        if (worker_.joinable()) worker_.join();
    }
    bool CheckFile(const char* input) override {
        checked_ = input;
        return accepts_;
    }
    // Needed because destroying a thread that is still joinable terminates the program.
    ~ScriptedTessaly() override { StopConvert(); }

    // Static, so a test can read them without holding the converter, even after the dialog has
    // released it. They keep their values from one test to the next.
    static inline std::string checked_, input_, output_;
    static inline unsigned long window_ = 0;

private:
    void run() {
        // A normal run reports 0, 2500, 5000, 7500 and 10000 at 20 ms intervals, about a tenth of
        // a second in total. An endless one adds 0, so just the stop flag can end it.
        for (int32_t value = 0; value <= 10000; value += endless_ ? 0 : 2500) {
            if (stop_) return notify(2, 2);
            notify(1, value);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        notify(2, outcome_);
    }
    void notify(int32_t code, int32_t value) {
        // The notice lives on this thread's stack and is gone after the call, so a receiver that
        // passes work to another thread has to copy the values first.
        const MovNotice notice{code, value};
        notify_(0, &notice);
    }
    bool accepts_;
    int32_t outcome_;
    bool endless_;
    MovNotify notify_ = nullptr;
    std::thread worker_;
    // Atomic because StopConvert sets it on one thread while the worker reads it on another.
    std::atomic<bool> stop_{false};
};

// `title` and `icon` are compared only when `text` is set.
struct OutcomeCase {
    int32_t value;
    const char* text;  // nullptr: no message box
    const char* title;
    QMessageBox::Icon icon;
};

// Runs the whole path once per outcome, with a new harness each time so that boxes and settings do
// not carry over.
TEST(MovConversion, EachOutcomeGivesItsMessage) {
    const OutcomeCase cases[] = {
        {0, "Convert completed!", "Info", QMessageBox::Information},
        {3, "Convert error!", "Error", QMessageBox::Critical},
        {4, "Open the MOV file failed!", "Error", QMessageBox::Critical},
        {5, "Open the MOV file failed!", "Error", QMessageBox::Critical},
        {6, "Initialize error!", "Error", QMessageBox::Critical},
        {2, nullptr, "", QMessageBox::NoIcon},
        {100, nullptr, "", QMessageBox::NoIcon},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.value);
        DialogHarness h([&c] { return new ScriptedTessaly(true, c.value, false); });
        const std::string clip = h.dir().file("phone.mov");
        writeFile(clip, "x");
        h.open(ConversionMode::MovToAvi);
        h.typeInput(QString::fromStdString(clip));
        // The output name appears while typing, before any conversion: phone.mov gives
        // phone.mov.avi.
        EXPECT_EQ(h.child<QLineEdit>("Edit_OutputFile")->text().toStdString(), clip + ".avi");
        h.click("btnConvert");
        EXPECT_EQ(ScriptedTessaly::checked_, clip);
        EXPECT_EQ(ScriptedTessaly::output_, clip + ".avi");
        ASSERT_TRUE(DialogHarness::waitFor(
            [&] { return h.dialog().convertState() == ConvertState::Idle; }, 10000));
        // The state can be Idle before the label, the buttons and the message box have caught up.
        // 200 ms leaves room for about four ticks of the box watcher.
        QTest::qWait(200);
        // Ends after full progress: a stop or a failure is still said so.
        const bool success = c.value == 0 || c.value == 100;
        const char* word = c.value == 2 ? "Stopped" : "Failed";
        EXPECT_EQ(h.percentText(), success ? "100%" : word);
        EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), success ? 100 : 0);
        EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
        if (c.text) {
            ASSERT_EQ(h.boxes().seen.size(), 1u);
            EXPECT_EQ(h.boxes().seen[0].text, c.text);
            EXPECT_EQ(h.boxes().seen[0].title, c.title);
            EXPECT_EQ(h.boxes().seen[0].icon, c.icon);
        } else {
            EXPECT_TRUE(h.boxes().seen.empty());
        }
    }
}

// Outcome 1 is reported through the showInformation link, which the harness stores in infoCaption
// and infoLines, and so no message box may appear.
TEST(MovConversion, TheQuickTimeNoticeGoesToTheInformationDialog) {
    DialogHarness h([] { return new ScriptedTessaly(true, 1, false); });
    const std::string clip = h.dir().file("phone.mov");
    writeFile(clip, "x");
    h.open(ConversionMode::MovToAvi);
    h.typeInput(QString::fromStdString(clip));
    h.click("btnConvert");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.infoLines.isEmpty(); }, 10000));
    EXPECT_EQ(h.infoCaption, "Convert Error");
    EXPECT_EQ(h.infoLines.first(), "Kavelo Video Convert need QuickTime to convert this file.");
    EXPECT_EQ(h.infoLines.at(2), "\thttps://example.org/quicktime\r\n");
    EXPECT_TRUE(h.boxes().seen.empty());
}

TEST(MovConversion, AFileTheConverterRefusesIsNotQuickTime) {
    DialogHarness h([] { return new ScriptedTessaly(false, 0, false); });
    const std::string clip = h.dir().file("renamed.mov");
    writeFile(clip, "x");
    h.open(ConversionMode::AllToAvi);  // the .mov name switches to the MOV converter
    h.typeInput(QString::fromStdString(clip));
    ASSERT_TRUE(h.dialog().movMode());
    h.click("btnConvert");
    // No waiting is needed: the refusal comes before any conversion starts, and the click returns
    // once the watcher has answered the box.
    ASSERT_EQ(h.boxes().seen.size(), 1u);
    EXPECT_EQ(h.boxes().seen[0].text, "This is not a QuickTime MOV/MP4 format file.");
    EXPECT_EQ(h.boxes().seen[0].title, "Stop");
    EXPECT_EQ(h.boxes().seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
}

TEST(MovConversion, TheConvertButtonStopsIt) {
    // This converter never ends by itself, so the Idle state further down can only come from the
    // second click.
    DialogHarness h([] { return new ScriptedTessaly(true, 0, true); });
    const std::string clip = h.dir().file("long.mp4");
    writeFile(clip, "x");
    h.open(ConversionMode::AllToAvi);
    h.typeInput(QString::fromStdString(clip));
    h.click("btnConvert");
    ASSERT_EQ(h.dialog().convertState(), ConvertState::Converting);
    EXPECT_EQ(ScriptedTessaly::window_, h.preview().PreviewWindowId()) << "it draws there";
    EXPECT_FALSE(h.child<QWidget>("btnInfo")->isEnabled());
    // The welcome picture is hidden during the conversion, since the converter draws in the same
    // window, and must be back after the stop.
    EXPECT_FALSE(h.preview().Image1->isVisible());
    h.screenshot("mov-converting");
    h.click("btnConvert");
    EXPECT_EQ(h.dialog().convertState(), ConvertState::Idle);  // at once, unlike the engine
    // The state changes within the click, but the rest of the window is given time to settle
    // through the event loop before it is checked.
    QTest::qWait(300);
    EXPECT_TRUE(h.child<QWidget>("btnInfo")->isEnabled());
    EXPECT_TRUE(h.preview().Image1->isVisible());
    EXPECT_TRUE(h.boxes().seen.empty());
    EXPECT_EQ(h.percentText(), "Stopped");
    EXPECT_EQ(h.child<QProgressBar>("ProgressBar1")->value(), 0);
}

}  // namespace
}  // namespace kavelo::test
