/*
 * Checks the decisions made about names before a job runs, and the clean-up of report text. The
 * name tests are tables of inputs and exact expected answers, so they touch no files. The refusal
 * test builds one folder holding each kind of obstacle and asks about them one after another, as
 * the answers depend on what is really on disk. An empty text from a check means that the name is
 * accepted.
 */
#include "output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "errors.h"
#include "options.h"
#include "temp_dir.h"

namespace kavelo::cli {
namespace {

using kavelo::test::TempDir;
using kavelo::test::writeFile;

// Only the suffix after the last dot of the file name is replaced: "film.tar.mkv" keeps
// "film.tar". The dot in "dir.v2/clip" belongs to the folder, so ".mpg" is appended and the folder
// stays whole.
TEST(OutputFiles, DefaultNameFollowsThePreset) {
    struct Case {
        int32_t preset;
        std::string input, output;
    };
    const Case cases[] = {
        {1, "clip.avi", "clip.mpg"},
        {4, "dir.v2/clip", "dir.v2/clip.mpg"},
        {modes::kAllToDivx, "film.mp4", "film.avi"},
        {modes::kAllToAvi, "a.b/film.tar.mkv", "a.b/film.tar.avi"},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultOutputName(c.input, c.preset), c.output);
}

// The MPEG job holds 259 bytes of input and 255 of output name, the transcoder
// 260 of each.
TEST(OutputFiles, NameLengthsFollowTheEnginesBuffers) {
    struct Case {
        int32_t preset;
        size_t input, output;
        const char* refusal;
    };
    // Each limit is tried at its last accepted length and one byte beyond, with the other name
    // kept at 10 bytes in the refused cases so that only one name can be the cause.
    const Case cases[] = {
        {1, 259, 255, ""},
        {1, 260, 10, "INPUT name is too long (at most 259 bytes)"},
        {4, 10, 256, "OUTPUT name is too long (at most 255 bytes)"},
        {modes::kAllToDivx, 260, 260, ""},
        {modes::kAllToAvi, 261, 10, "INPUT name is too long (at most 260 bytes)"},
        {modes::kAllToAvi, 10, 261, "OUTPUT name is too long (at most 260 bytes)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkNameLengths(std::string(c.input, 'i'), std::string(c.output, 'o'), c.preset),
                  c.refusal);
    }
}

// What may not be written is refused before the job, with the status that
// tells a usage error (1 the input, 2 an existing file without -y) from an
// output that cannot be written.
TEST(OutputFiles, OutputsThatCannotBeWrittenAreRefused) {
    TempDir dir;
    writeFile(dir.file("in.avi"), "in");
    writeFile(dir.file("old.mpg"), "old");
    // The link's target is relative and so resolves inside the same folder, which makes link.mpg a
    // second name for the input.
    writeFile(dir.file("locked.mpg"), "old");
    ::chmod(dir.file("locked.mpg").c_str(), 0444);
    ::mkdir(dir.file("folder.mpg").c_str(), 0755);
    ::symlink("in.avi", dir.file("link.mpg").c_str());
    struct Case {
        const char* output;
        bool overwrite;
        int status;
        const char* says;
    };
    // The input, link, folder and read-only rows pass overwrite as true, so their refusals cannot
    // come from a missing -y.
    const Case cases[] = {
        {"new.mpg", false, 0, ""},
        {"old.mpg", true, 0, ""},
        {"old.mpg", false, kExitUsage, "exists; use -y"},
        {"in.avi", true, kExitUsage, "is the input file"},
        {"link.mpg", true, kExitUsage, "is the input file"},
        {"folder.mpg", true, kExitFailed, "it is a folder"},
        {"locked.mpg", true, kExitFailed, "it is read-only"},
        {"missing/new.mpg", false, kExitFailed, "No such file or directory"},
    };
    for (const Case& c : cases) {
        const OutputRefusal r = checkOutput(dir.file("in.avi"), dir.file(c.output), c.overwrite);
        EXPECT_EQ(r.exitStatus, c.status) << c.output;
        // An empty expected text is found in any string, so for accepted outputs only the status
        // decides.
        EXPECT_NE(r.reason.find(c.says), std::string::npos) << c.output << ": " << r.reason;
        if (c.status) {
            EXPECT_NE(r.reason.find(dir.file(c.output)), std::string::npos) << r.reason;
        }
    }
    ::mkfifo(dir.file("fifo.avi").c_str(), 0644);
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that did this
    // would hang here.
    EXPECT_NE(checkInput(dir.file("fifo.avi")).find("not a regular file"), std::string::npos);
    EXPECT_NE(checkInput(dir.file("none.avi")).find("No such file"), std::string::npos);
    EXPECT_EQ(checkInput(dir.file("in.avi")), "");
}

TEST(OutputFiles, ReportLinesEndWithLineFeeds) {
    EXPECT_EQ(withLineFeeds("a\r\n\tb:1\r\n\r\n"), "a\n\tb:1\n\n");
    // A lone CR is not a line end of the report; it stays.
    EXPECT_EQ(withLineFeeds("a\rb\r"), "a\rb\r");
    EXPECT_EQ(withLineFeeds(""), "");
}

}  // namespace
}  // namespace kavelo::cli
