// Runs the built kavelo-convert and checks what it answers before and
// around a conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

// Puts the program's path in front of the arguments, so a test passes only what a user would type
// after the name. The list is taken by value because it is changed here. The tests below judge a
// run by the returned exit status and output, and by the files they find in their temporary folder
// afterwards.
CommandResult convert(std::vector<std::string> args) {
    args.insert(args.begin(), binDir() + "/kavelo-convert");
    return runCommand(args);
}

TEST(KaveloConvert, HelpAndVersion) {
    CommandResult help = convert({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: kavelo-convert [options] INPUT [OUTPUT]"),
              std::string::npos);
    for (const char* text : {"--keep-streams", "kavelo-convert --info FILE", "divx", "avi",
                             "video, sound and multiplex"}) {
        EXPECT_NE(help.output.find(text), std::string::npos) << text;
    }
    CommandResult version = convert({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // KAVELO_VERSION is a string literal joined to its neighbours at compile time, so the test
    // must be built with the same value as the program. The comparison is exact: an extra line or
    // a missing line feed fails it.
    EXPECT_EQ(version.output, "kavelo-convert " KAVELO_VERSION "\n");
}

TEST(KaveloConvert, UsageErrorsExitWith2) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // No case creates in.avi, so each message has to come from the arguments alone, before the
    // input is looked at. "--preset=VCD" pins that preset names are case-sensitive, and the last
    // case that an empty operand counts as a file name rather than as a missing one.
    const Case cases[] = {
        {{}, "missing INPUT"},
        {{"--quiet"}, "missing INPUT"},
        {{"--bogus", "in.avi"}, "unknown option '--bogus'"},
        {{"-x", "in.avi"}, "unknown option '-x'"},
        {{"--preset", "bluray", "in.avi"}, "unknown preset 'bluray'"},
        {{"--preset=VCD", "in.avi"}, "unknown preset 'VCD'"},
        {{"--tv", "secam", "in.avi"}, "unknown TV standard 'secam'"},
        {{"in.avi", "--preset"}, "option '--preset' needs a value"},
        {{"--quiet=yes", "in.avi"}, "option '--quiet' takes no value"},
        {{"in.avi", "out.mpg", "extra"}, "unexpected operand 'extra'"},
        {{"--info", "in.avi", "out.mpg"}, "unexpected operand 'out.mpg'"},
        {{"--info"}, "missing INPUT"},
        {{"--preset", "xvid", "in.avi"},
         "unknown preset 'xvid' (use mpeg1, vcd, mpeg2, svcd, dvd, divx or avi)"},
        {{"", "out.mpg"}, "empty file name"},
    };
    for (const Case& c : cases) {
        CommandResult r = convert(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.output.find("kavelo-convert: " + c.message), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("--help"), std::string::npos) << c.message;
    }
}

TEST(KaveloConvert, RefusedInputExitsWith2AndWritesNothing) {
    TempDir dir;
    // The length is needed because of the zero bytes: without it the string would end after
    // "RIFF\x04", 5 bytes instead of 12. The result is a RIFF header whose form type is JUNK where
    // an AVI file has "AVI ".
    writeFile(dir.file("notavi.avi"), std::string("RIFF\x04\0\0\0JUNK", 12));
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("missing.avi"), "cannot read '" + dir.file("missing.avi") + "': No such file"},
        {dir.file("notavi.avi"), "cannot convert '" + dir.file("notavi.avi") + "'"},
        {dir.path(), "cannot read '" + dir.path() + "': it is not a regular file"},
    };
    for (const auto& [input, message] : cases) {
        CommandResult r = convert({"--preset", "dvd", input, dir.file("out.mpg")});
        EXPECT_EQ(r.exitCode, 2) << input << ": " << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
        // The folder is shared by the cases, so a file left by one input would also fail the
        // inputs after it.
        for (const char* name : {"out.mpg", "out.m2v", "out.mp2"}) {
            EXPECT_FALSE(fileExists(dir.file(name))) << input << " left " << name;
        }
    }
}

// OUTPUT (given or the default name) is checked before anything runs. The
// engine never writes under the elementary streams' names, so those are free.
TEST(KaveloConvert, ExistingFileWithoutOverwriteExitsWith2Untouched) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> files;  // INPUT [OUTPUT], in the temp folder
        std::string existing;
    };
    // The last two inputs have no extension, so ".mpg" is appended. In "dir.v2/clip" the only dot
    // belongs to the folder; cutting at the last dot of the whole path would give "dir.mpg"
    // instead of "dir.v2/clip.mpg".
    const Case cases[] = {
        {{}, {"in.avi", "out.mpg"}, "out.mpg"},
        {{}, {"in.avi"}, "in.mpg"},
        {{}, {"noext"}, "noext.mpg"},
        {{}, {"dir.v2/clip"}, "dir.v2/clip.mpg"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.file("dir.v2"));
        // Every input exists in every case, so a refusal cannot be put down to a missing input.
        for (const char* input : {"in.avi", "noext", "dir.v2/clip"})
            writeFile(dir.file(input), "in");
        writeFile(dir.file(c.existing), "precious");
        std::vector<std::string> args = c.options;
        for (const std::string& f : c.files) args.push_back(dir.file(f));
        CommandResult r = convert(args);
        EXPECT_EQ(r.exitCode, 2) << c.existing;
        EXPECT_NE(r.output.find(dir.file(c.existing) + "' exists; use -y"), std::string::npos)
            << r.output;
        EXPECT_EQ(readFile(dir.file(c.existing)), "precious");
    }
}

TEST(KaveloConvert, OverwriteNeverTargetsTheInput) {
    TempDir dir;
    writeFile(dir.file("clip.mp2"), "input");
    // OUTPUT named as the input, also through a link.
    std::filesystem::create_symlink("clip.mp2", dir.file("link.mpg"));
    for (const std::string& output : {dir.file("clip.mp2"), dir.file("link.mpg")}) {
        CommandResult r = convert({"-y", dir.file("clip.mp2"), output});
        EXPECT_EQ(r.exitCode, 2) << output;
        EXPECT_NE(r.output.find("is the input file"), std::string::npos) << r.output;
        EXPECT_EQ(readFile(dir.file("clip.mp2")), "input");
    }
}

// The engine holds 256 bytes of output name: a longer one is refused up front
// rather than cut short into another file name.
TEST(KaveloConvert, OverlongOutputNameExitsWith2) {
    TempDir dir;
    writeFile(dir.file("in.avi"), "in");
    // The 1 is the slash between folder and name: a folder path of 20 bytes gets 234 letters, and
    // 20 + 1 + 234 = 255. The subtraction is unsigned, so the folder path has to stay shorter than
    // 254 bytes.
    std::string output = dir.file(std::string(255 - dir.path().size() - 1, 'o'));
    // Both checks below depend on this exact length, so the test stops here if it is off.
    ASSERT_EQ(output.size(), 255u);
    CommandResult atLimit = convert({dir.file("in.avi"), output});
    // Only the absence of the length message is checked, not the exit status, since in.avi holds
    // no real video.
    EXPECT_EQ(atLimit.output.find("too long"), std::string::npos) << atLimit.output;
    CommandResult over = convert({dir.file("in.avi"), output + "x"});
    EXPECT_EQ(over.exitCode, 2);
    EXPECT_NE(over.output.find("OUTPUT name is too long (at most 255 bytes)"), std::string::npos)
        << over.output;
}

// Files that are not media: no report on standard output, the reason on
// standard error, status 2, for --info and the AVI presets alike.
TEST(KaveloConvert, NonMediaInputIsRefusedWith2) {
    TempDir dir;
    writeFile(dir.file("notes.txt"), "just some words\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--info", dir.file("notes.txt")}, dir.file("notes.txt") + " is not a media file"},
        {{"--info", dir.file("missing.avi")}, "cannot read '" + dir.file("missing.avi") + "'"},
        {{"--preset", "divx", dir.file("notes.txt")},
         "cannot convert '" + dir.file("notes.txt") + "': it is not a media file that decodes"},
        {{"--preset", "avi", dir.file("notes.txt"), dir.file("out.avi")},
         "cannot convert '" + dir.file("notes.txt") + "': it is not a media file that decodes"},
    };
    for (const Case& c : cases) {
        CommandResult r = convert(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        // Searching backwards from position 0 can match only at the very start, so this also
        // proves that nothing, such as part of a report, was printed before the message.
        EXPECT_EQ(r.output.rfind("kavelo-convert: " + c.message, 0), 0u) << r.output;
        // notes.avi is the default output name of the divx case, out.avi the one given in the avi
        // case.
        EXPECT_FALSE(fileExists(dir.file("notes.avi")));
        EXPECT_FALSE(fileExists(dir.file("out.avi")));
    }
}

TEST(KaveloConvert, OverwriteWithRefusedInputLeavesOutputUntouched) {
    TempDir dir;
    writeFile(dir.file("in.avi"), "not an avi");
    writeFile(dir.file("out.mpg"), "precious");
    // With -y the existing out.mpg is no reason to refuse, so the status 2 has to come from the
    // input, and the old content must survive although replacing it was allowed.
    CommandResult r = convert({"-y", "--quiet", dir.file("in.avi"), dir.file("out.mpg")});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(readFile(dir.file("out.mpg")), "precious");
}

}  // namespace
}  // namespace kavelo::test
