#include "output_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "options.h"
#include "temp_dir.h"

namespace kavelo::cli {
namespace {

using kavelo::test::fileExists;
using kavelo::test::TempDir;
using kavelo::test::writeFile;

TEST(OutputFiles, NamesFollowThePreset) {
    struct Case {
        int32_t preset;
        std::string input;
        std::vector<std::string> written;  // with the default OUTPUT
    };
    const Case cases[] = {
        {1, "clip.avi", {"clip.mpg", "clip.m1v", "clip.mp2"}},
        {4, "dir.v2/clip", {"dir.v2/clip.mpg", "dir.v2/clip.m2v", "dir.v2/clip.mp2"}},
        {kPresetDivx, "film.mp4", {"film.avi"}},
        {kPresetAvi, "a.b/film.tar.mkv", {"a.b/film.tar.avi"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filesWritten(defaultOutputName(c.input, c.preset), c.preset), c.written)
            << c.input;
    }
}

// The MPEG job holds 259 bytes of input and 255 of output name, the transcoder
// 260 of each.
TEST(OutputFiles, NameLengthsFollowTheEnginesBuffers) {
    struct Case {
        int32_t preset;
        size_t input, output;
        const char* refusal;
    };
    const Case cases[] = {
        {1, 259, 255, ""},
        {1, 260, 10, "INPUT name is too long (at most 259 bytes)"},
        {4, 10, 256, "OUTPUT name is too long (at most 255 bytes)"},
        {kPresetDivx, 260, 260, ""},
        {kPresetAvi, 261, 10, "INPUT name is too long (at most 260 bytes)"},
        {kPresetAvi, 10, 261, "OUTPUT name is too long (at most 260 bytes)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkNameLengths(std::string(c.input, 'i'), std::string(c.output, 'o'), c.preset),
                  c.refusal);
    }
}

TEST(OutputFiles, PartialFilesAreOnlyThoseTheJobMade) {
    struct Case {
        bool keepStreams;
        std::vector<std::string> before;
        std::vector<std::string> removed;
    };
    const Case cases[] = {
        {false, {}, {"o.mpg", "o.m2v", "o.mp2"}},
        {true, {}, {"o.mpg"}},
        {false, {"o.mpg", "o.mp2"}, {"o.m2v"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> files;
        for (const char* f : {"o.mpg", "o.m2v", "o.mp2"}) files.push_back(dir.file(f));
        for (const std::string& f : c.before) writeFile(dir.file(f), "before");
        const PartialFiles partial(files, c.keepStreams);
        for (const std::string& f : files) writeFile(f, "job");
        partial.remove();
        std::vector<std::string> removed;
        for (const char* f : {"o.mpg", "o.m2v", "o.mp2"}) {
            if (!fileExists(dir.file(f))) removed.push_back(f);
        }
        EXPECT_EQ(removed, c.removed);
    }
}

TEST(OutputFiles, ReportLinesEndWithLineFeeds) {
    EXPECT_EQ(withLineFeeds("a\r\n\tb:1\r\n\r\n"), "a\n\tb:1\n\n");
    // A lone CR is not a line end of the report; it stays.
    EXPECT_EQ(withLineFeeds("a\rb\r"), "a\rb\r");
    EXPECT_EQ(withLineFeeds(""), "");
}

}  // namespace
}  // namespace kavelo::cli
