// What an install gives: the manual where man finds it, and one version in
// kavelo-convert --version and the help page.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

TEST(Install, ProvidesTheManualAndOneVersion) {
    TempDir prefix;
    const std::string build = binDir() + "/..";
    CommandResult installed = runCommand({"cmake", "--install", build, "--prefix", prefix.path()});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    const std::string manual = prefix.file("share/man/man1/kavelo-convert.1");
    ASSERT_TRUE(fileExists(manual));
    if (haveProgram("man")) {
        CommandResult found = runCommand(
            {"env", "MANPATH=" + prefix.file("share/man"), "man", "-w", "kavelo-convert"});
        EXPECT_EQ(found.output, manual + "\n");
    }
    CommandResult version = runCommand({prefix.file("bin/kavelo-convert"), "--version"});
    EXPECT_EQ(version.output, "kavelo-convert " KAVELO_VERSION "\n");
    const std::string help = readFile(prefix.file("lib/kavelo-video-convert/Plovex.html"));
    EXPECT_NE(help.find("Version " KAVELO_VERSION "<"), std::string::npos);
}

}  // namespace
}  // namespace kavelo::test
