// The engine says why: sound it cannot use, a refused setting and an output
// it cannot write each reach the message hook with the reason.
#include <gtest/gtest.h>

#include "disc_support.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

std::string makeClip(const TempDir& dir, const std::string& size, int sampleRate) {
    const std::string clip = dir.file("clip.avi");
    return makeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25", "-f", "lavfi",
                           "-i", "sine=sample_rate=" + std::to_string(sampleRate), "-t", "0.5",
                           "-c:v", "mjpeg", "-c:a", "pcm_s16le", clip})
               ? clip
               : "";
}

TEST(Messages, SoundThatCannotBeUsedIsNamed) {
    TempDir dir;
    const std::string clip = makeClip(dir, "64x48", 96000);
    ASSERT_FALSE(clip.empty());
    // The plain preset keeps whole-number upsampling only: 96 kHz has none.
    CommandResult plain = convert("mpeg1", "pal", clip, dir.file("plain.mpg"));
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_NE(plain.output.find("No usable audio: 96000 Hz sound is not a whole fraction of "
                                "32000, 44100 or 48000 Hz, the output has no sound"),
              std::string::npos)
        << plain.output;
    // A disc resamples it to its own rate.
    CommandResult disc = convert("dvd", "pal", clip, dir.file("disc.mpg"));
    ASSERT_EQ(disc.exitCode, 0) << disc.output;
    EXPECT_EQ(disc.output.find("No usable audio"), std::string::npos) << disc.output;
    EXPECT_EQ(probeValue(dir.file("disc.mpg"), "a", "sample_rate"), "48000");
}

TEST(Messages, RefusedSettingsNameTheLimit) {
    TempDir dir;
    // Wider than any MPEG-2 level: the plain preset keeps the Main level and refuses it.
    const std::string clip = makeClip(dir, "2000x96", 44100);
    ASSERT_FALSE(clip.empty());
    CommandResult run = convert("mpeg2", "pal", clip, dir.file("big.mpg"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("The video settings do not suit this input: a 2000x96 picture is "
                              "over the Main level's 720x576"),
              std::string::npos)
        << run.output;
}

TEST(Messages, UnwritableOutputNamesThePathAndTheReason) {
    TempDir dir;
    const std::string clip = makeClip(dir, "64x48", 44100);
    ASSERT_FALSE(clip.empty());
    const std::string out = dir.file("missing-folder/out.mpg");
    CommandResult run = convert("mpeg1", "pal", clip, out);
    EXPECT_NE(run.exitCode, 0);
    // Refused before any work, naming the output itself.
    EXPECT_NE(run.output.find("missing-folder/out.mpg"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("No such file or directory"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kavelo::test
