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

// A picture the preset's headers cannot hold is refused before any work (exit
// 2, nothing written), naming the limit; one at the limit is coded at its size.
TEST(Messages, RefusedSettingsNameTheLimit) {
    struct Case {
        const char* preset;
        const char* size;
        const char* refusal;  // nullptr: converts
    };
    const Case cases[] = {
        {"mpeg1", "4112x64",
         "a 4112x64 picture is over the 4095x2800 that MPEG-1 headers can hold"},
        {"mpeg1", "64x2816",
         "a 64x2816 picture is over the 4095x2800 that MPEG-1 headers can hold"},
        {"mpeg1", "4094x64", nullptr},
        {"mpeg2", "2000x96", "a 2000x96 picture is over the High level's 1920x1152"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.size);
        TempDir dir;
        const std::string clip = makeClip(dir, c.size, 44100);
        ASSERT_FALSE(clip.empty());
        CommandResult run = convert(c.preset, "pal", clip, dir.file("big.mpg"));
        if (!c.refusal) {
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(probeValue(dir.file("big.mpg"), "v", "width") + "x" +
                          probeValue(dir.file("big.mpg"), "v", "height"),
                      c.size);
            continue;
        }
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(
            run.output.find(std::string("The video settings do not suit this input: ") + c.refusal),
            std::string::npos)
            << run.output;
        EXPECT_FALSE(fileExists(dir.file("big.mpg")));
    }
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
