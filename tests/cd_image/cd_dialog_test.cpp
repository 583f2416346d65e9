// The dialog's VideoCD mode with "Disc Image" checked, under Xvfb with real
// mouse and key events and the real engine: name.cue and name.bin that
// vcd-info reads.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>

#include "convert/convert_settings.h"
#include "dialog_harness.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

using kavelo::convert::ConvertState;

TEST(CdDialog, DiscImageMakesAVideoCdThatVcdInfoReads) {
    DialogHarness h;
    // Both settings are stored before the dialog is opened below. The vcd-info checks at the end
    // show that they reached the disc.
    kavelo::convert::writeConfigValue("TV", "NTSC");
    kavelo::convert::writeConfigValue("DiscImage", "1");
    const std::string clip =
        makeClip(h.dir(), "clip.avi", {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"}, 2);
    h.open(plovex::ConversionMode::AviToVcd);
    h.typeInput(QString::fromStdString(clip));
    auto* output = h.child<QLineEdit>("Edit_OutputFile");
    // The suggested name keeps the input's own extension: clip.avi becomes clip.avi.cue.
    EXPECT_EQ(clip + ".cue", output->text().toStdString());
    h.screenshot("vcd-disc-image-typed");
    h.click("btnConvert");
    ASSERT_EQ(ConvertState::Converting, h.dialog().convertState());
    ASSERT_TRUE(DialogHarness::waitFor(
        [&] { return h.dialog().convertState() == ConvertState::Idle; }, 120000));
    // The state can turn idle before the label shows its last value, so the text gets a short wait
    // of its own. The result is not tested here because the next check reports the text itself.
    DialogHarness::waitFor([&] { return h.percentText() == "100%"; }, 5000);
    h.screenshot("vcd-disc-image-done");
    EXPECT_EQ("100%", h.percentText());
    EXPECT_EQ(100, h.child<QProgressBar>("ProgressBar1")->value());
    // Exactly one box may appear, so an extra question or error during the run fails the test.
    ASSERT_EQ(1u, h.boxes().seen.size());
    EXPECT_EQ("Convert completed!", h.boxes().seen.front().text.toStdString());
    EXPECT_TRUE(fileExists(clip + ".bin"));
    const CommandResult info = runCommand({"vcd-info", "--cue-file", clip + ".cue"});
    EXPECT_EQ(0, info.exitCode) << info.output;
    EXPECT_NE(std::string::npos, info.output.find("VCD 2.0 detected")) << info.output;
    // With NTSC chosen, no track may be flagged as PAL.
    EXPECT_NE(std::string::npos, info.output.find("pal flags: 00000000")) << info.output;
    EXPECT_EQ(std::string::npos, info.output.find("WARN")) << info.output;
}

}  // namespace
}  // namespace kavelo::test
