// The plain MPEG-1 preset codes the picture at its own size, so its pixel
// aspect code must match the source: square pixels for any size that is not a
// TV standard's, the standard's own code for VideoCD-sized pictures.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"
#include "temp_dir.h"

namespace {

using kavelo::test::binDir;
using kavelo::test::readFile;
using kavelo::test::runCommand;
using kavelo::test::TempDir;

// pel_aspect_ratio of the first sequence header: the high four bits of its
// eighth byte (after 32 bits of start code and 24 of picture size).
int pelAspectCode(const std::string& program) {
    const size_t at = program.find(std::string("\0\0\1\xB3", 4));
    return at == std::string::npos || at + 8 > program.size() ? -1 : uint8_t(program[at + 7]) >> 4;
}

TEST(PixelAspect, PlainMpeg1FollowsTheSourcesPixels) {
    struct Case {
        int width, height;
        const char* tv;
        int code;             // 1 square, 8 CCIR 601 625 lines, 12 CCIR 601 525 lines
        const char* display;  // ffprobe's display aspect, empty: not checked
    };
    const Case cases[] = {
        {640, 480, "pal", 1, "4:3"},
        {320, 240, "ntsc", 1, "4:3"},
        {352, 288, "pal", 8, ""},
        {352, 240, "ntsc", 12, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size + " " + c.tv);
        const std::string avi = dir.file("in.avi"), mpg = dir.file("out.mpg");
        ASSERT_EQ(runCommand({binDir() + "/make-sample", avi, "--frames", "3", "--width",
                              std::to_string(c.width), "--height", std::to_string(c.height)})
                      .exitCode,
                  0);
        const auto r = runCommand(
            {binDir() + "/kavelo-convert", "--quiet", "--preset", "mpeg1", "--tv", c.tv, avi, mpg});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(pelAspectCode(readFile(mpg)), c.code);
        if (!*c.display || !kavelo::test::haveProgram("ffprobe")) continue;
        const auto probe =
            runCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                        "stream=width,height,display_aspect_ratio", "-of", "csv=p=0", mpg});
        EXPECT_EQ(probe.output, size.substr(0, size.find('x')) + "," + std::to_string(c.height) +
                                    "," + c.display + "\n");
    }
}

}  // namespace
