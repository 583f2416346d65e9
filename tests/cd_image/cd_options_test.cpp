// kavelo-convert's CD sizes and names: 74min, 80min or a sector count, and
// an image named NAME.cue.
#include <gtest/gtest.h>

#include "disc_options.h"
#include "options.h"

namespace {

using namespace kavelo::cli;

// Builds options the way the command line does, one value at a time, with each value accepted on
// its own. An empty size leaves --disc-size out, so the default applies.
CliOptions cdOptions(const std::string& size, const std::string& output = "film.cue") {
    CliOptions o;
    EXPECT_EQ(applyDiscValue("--disc", "vcd", o), "");
    EXPECT_EQ(applyDiscValue("-o", output, o), "");
    if (!size.empty()) {
        EXPECT_EQ(applyDiscValue("--disc-size", size, o), "") << size;
    }
    return o;
}

TEST(CdOptions, SizesInMinutesOrSectors) {
    const CliOptions m74 = cdOptions("74min");
    // A CD plays 75 sectors a second: 74 x 60 x 75 is 333000, each of 2352 raw bytes.
    EXPECT_EQ(m74.discBytes, 333000LL * 2352);
    EXPECT_FALSE(m74.discSizeCount);
    EXPECT_EQ(cdOptions("80min").discBytes, 360000LL * 2352);
    const CliOptions sectors = cdOptions("5800");
    // A bare number is stored as it stands, and discSizeCount marks it as a count of sectors and
    // not bytes.
    EXPECT_EQ(sectors.discBytes, 5800);
    EXPECT_TRUE(sectors.discSizeCount);
    EXPECT_EQ(checkDiscOptions(sectors), "");
    EXPECT_EQ(checkDiscOptions(cdOptions("")), "");
    // Too large a count is accepted as a value and refused only by checkDiscOptions, unlike 90min
    // below, which is refused at once.
    EXPECT_NE(checkDiscOptions(cdOptions("450001")), "");
    CliOptions bad;
    EXPECT_NE(applyDiscValue("--disc-size", "90min", bad), "");
}

TEST(CdOptions, TheImageIsNamedCue) {
    EXPECT_EQ(checkDiscOptions(cdOptions("", "dir/film.cue")), "");
    // A bare .cue is refused as well, because it has no name before the extension.
    for (const char* name : {"film.bin", "film", ".cue", "film.iso"})
        EXPECT_NE(checkDiscOptions(cdOptions("", name)), "") << name;
}

TEST(CdOptions, KeepStreamsIsRefusedWithAReason) {
    CliOptions o = cdOptions("");
    o.keepStreams = true;
    EXPECT_NE(checkDiscOptions(o).find("--keep-streams is for the MPEG presets"),
              std::string::npos);
}

}  // namespace
