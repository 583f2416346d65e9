// The dialog's DVD mode with "Disc Image" checked, under Xvfb with real mouse
// and key events and the real engine: an ISO that lsdvd reads.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>

#include "convert/convert_settings.h"
#include "dialog_harness.h"
#include "run_command.h"

namespace kavelo::test {
namespace {

using kavelo::convert::ConvertState;

// Settings, typed input and a click on the real button drive one conversion; the test then polls
// the dialog until it is idle and checks the bar, the message box and the finished image.
TEST(DvdDialog, DiscImageMakesAnIsoThatReadersList) {
    DialogHarness h;
    kavelo::convert::writeConfigValue("TV", "PAL");
    kavelo::convert::writeConfigValue("DiscImage", "1");
    const std::string clip =
        makeClip(h.dir(), "clip.avi", {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"}, 3);
    h.open(plovex::ConversionMode::AviToDvd);
    h.typeInput(QString::fromStdString(clip));
    auto* output = h.child<QLineEdit>("Edit_OutputFile");
    // The suggested name keeps the input's extension: clip.avi gives clip.avi.iso.
    EXPECT_EQ(clip + ".iso", output->text().toStdString());
    h.screenshot("dvd-disc-image-typed");
    h.click("btnConvert");
    // Without this check, a conversion that never started would satisfy the wait for Idle below at
    // once.
    ASSERT_EQ(ConvertState::Converting, h.dialog().convertState());
    QStringList percents;
    ASSERT_TRUE(DialogHarness::waitFor(
        [&] {
            const QString text = h.percentText();
            // Records each change of the text once, only to show the progress history if the final
            // check fails.
            if (percents.isEmpty() || percents.last() != text) percents << text;
            return h.dialog().convertState() == ConvertState::Idle;
        },
        240000));
    // The result is dropped on purpose: the 100% check below reports a timeout, with the history.
    DialogHarness::waitFor([&] { return h.percentText() == "100%"; }, 5000);
    h.screenshot("dvd-disc-image-done");
    EXPECT_EQ("100%", h.percentText()) << percents.join(' ').toStdString();
    EXPECT_EQ(100, h.child<QProgressBar>("ProgressBar1")->value());
    // Must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(1u, h.boxes().seen.size());
    EXPECT_EQ("Convert completed!", h.boxes().seen.front().text.toStdString());
    const CommandResult listing = runCommand({"lsdvd", output->text().toStdString()});
    EXPECT_EQ(0, listing.exitCode) << listing.output;
    EXPECT_NE(std::string::npos, listing.output.find("Title: 01, Length: 00:00:03"))
        << listing.output;
}

}  // namespace
}  // namespace kavelo::test
