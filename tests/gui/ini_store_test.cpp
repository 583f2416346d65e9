// IniStore over real files in a private folder.
#include "ini_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "program_folder.h"
#include "temp_dir.h"

namespace plovex {
namespace {

using kavelo::test::readFile;
using kavelo::test::TempDir;
using kavelo::test::writeFile;

// Gives each test its own program folder and a store already set to config.ini in it. The file
// itself does not exist until a test or the store writes it.
class IniStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The override has to come before SetFile, which resolves the bare file name against the
        // program folder.
        OverrideProgramFolder(dir.path());
        store = NEW_INISTORE();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetFile("config.ini"));
    }
    void TearDown() override { store->Release(); }
    // The size is what the store is told, not the real buffer length, so it must not exceed 64.
    // The default of 9 leaves eight characters and the terminator.
    std::string Read(const char* key, const char* def, int size = 9) {
        char buffer[64];
        EXPECT_TRUE(store->ReadString(key, def, buffer, size));
        return buffer;
    }
    TempDir dir;
    IniStore* store = nullptr;
};

TEST_F(IniStoreTest, InitializedStoreHasEmptyPathUntilSetFile) {
    IniStore* fresh = NEW_INISTORE();
    EXPECT_TRUE(fresh->Path().empty());
    fresh->Release();
    EXPECT_EQ(store->Path(), dir.file("config.ini"));
}

TEST_F(IniStoreTest, WriteCreatesFileAndSectionThenReadsBack) {
    EXPECT_TRUE(store->WriteString("Index", "2"));
    EXPECT_EQ(readFile(dir.file("config.ini")), "[INI]\nIndex=2\n");
    EXPECT_EQ(Read("Index", "0"), "2");
    // Writing an existing key replaces its line; a second Index line would fail the comparison.
    EXPECT_TRUE(store->WriteString("Index", "1"));
    EXPECT_EQ(readFile(dir.file("config.ini")), "[INI]\nIndex=1\n");
}

// The default is returned in three separate cases: no file, a file without [INI], and [INI]
// without the key. An Index in another section does not count.
TEST_F(IniStoreTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(Read("Index", "0"), "0");
    writeFile(dir.file("config.ini"), "[Other]\nIndex=5\n");
    EXPECT_EQ(Read("Index", "0"), "0");
    writeFile(dir.file("config.ini"), "[INI]\nSomething=5\n");
    EXPECT_EQ(Read("Index", "7"), "7");
}

TEST_F(IniStoreTest, ReadsCrLfFilesIgnoringCaseAndBlanks) {
    writeFile(dir.file("config.ini"),
              "; settings\r\n[ini]\r\n index = 3 \r\n[Next]\r\nIndex=9\r\n");
    // The value is found despite the lower-case section name and the blanks around key and value,
    // and it comes back without blanks or carriage return. The 9 under [Next] must not win.
    EXPECT_EQ(Read("Index", "0"), "3");
    EXPECT_EQ(Read("INDEX", "0"), "3");
}

TEST_F(IniStoreTest, WriteKeepsOtherSectionsAndCrLf) {
    writeFile(dir.file("config.ini"), "[INI]\r\nIndex=3\r\n\r\n[Next]\r\nTV=1\r\n");
    // A new key goes after the section's last entry, before the blank line, and takes over the
    // file's CR LF endings. The later write to Index changes only its own line.
    EXPECT_TRUE(store->WriteString("LastDir", "/tmp"));
    EXPECT_TRUE(store->WriteString("Index", "4"));
    EXPECT_EQ(readFile(dir.file("config.ini")),
              "[INI]\r\nIndex=4\r\nLastDir=/tmp\r\n\r\n[Next]\r\nTV=1\r\n");
}

TEST_F(IniStoreTest, ReadStringCutsToTheBuffer) {
    store->WriteString("Index", "123456789012");
    // Nine bytes hold eight characters and the terminator; one byte holds just the terminator,
    // giving an empty string.
    EXPECT_EQ(Read("Index", "0", 9), "12345678");
    EXPECT_EQ(Read("Index", "0", 1), "");
}

TEST_F(IniStoreTest, IntegersUseTheHexPattern) {
    struct Case {
        const char* stored;
        int32_t defaultValue;
        int32_t expected;
    };
    // Only values starting with 0x are read as numbers: 0x1a gives 26, while a plain 26 or abc
    // gives 0. The default applies only when the key is absent, not when its text cannot be read.
    const Case cases[] = {
        {"0x1a", 0, 26}, {"0xff", 5, 255},  {"26", 5, 0},  {"abc", 5, 0},
        {nullptr, 7, 7}, {nullptr, -1, -1}, {"0x0", 9, 0},
    };
    for (const Case& c : cases) {
        writeFile(dir.file("config.ini"),
                  c.stored ? std::string("[INI]\nN=") + c.stored + "\n" : std::string("[INI]\n"));
        EXPECT_EQ(store->ReadInt("N", c.defaultValue), c.expected) << (c.stored ? c.stored : "-");
    }
    EXPECT_TRUE(store->WriteInt("N", 26));
    EXPECT_EQ(readFile(dir.file("config.ini")), "[INI]\nN=0x1a\n");
    // A negative number must survive being written as text and read back.
    EXPECT_TRUE(store->WriteInt("N", -2));
    EXPECT_EQ(store->ReadInt("N", 0), -2);
}

TEST_F(IniStoreTest, WriteLeavesNoTemporaryFiles) {
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(store->WriteInt("N", i));
    EXPECT_EQ(readFile(dir.file("config.ini")), "[INI]\nN=0x4\n");
    // Counts everything in the folder after five writes; config.ini must be the only entry.
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

// An installed copy: the program folder cannot be written, so the settings
// go to the user's configuration folder, starting from the shipped file.
TEST(IniStoreInstalled, UnwritableProgramFolderUsesXdgConfigHome) {
    TempDir home;
    // This folder is never created, so nothing can be written there.
    const std::string program = home.file("missing-program-folder");
    OverrideProgramFolder(program);
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    IniStore* store = NEW_INISTORE();
    store->SetFile("config.ini");
    EXPECT_EQ(store->Path(), home.file("config/kavelo-video-convert/config.ini"));
    EXPECT_TRUE(store->WriteString("Index", "2"));
    EXPECT_EQ(readFile(home.file("config/kavelo-video-convert/config.ini")), "[INI]\nIndex=2\n");
    char buffer[9];
    store->ReadString("Index", "0", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "2");
    store->Release();
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(IniStoreInstalled, ShippedSettingsAreReadUntilTheUserWrites) {
    // Permission bits do not stop root, so the read-only folder below would still be writable.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes every folder";
    TempDir program;
    TempDir config;
    // The shipped file has to be written before the folder loses its write permission.
    writeFile(program.file("config.ini"), "[INI]\nIndex=1\nTV=0\n");
    ::chmod(program.path().c_str(), 0555);
    OverrideProgramFolder(program.path());
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    IniStore* store = NEW_INISTORE();
    store->SetFile("config.ini");
    char buffer[9];
    store->ReadString("Index", "0", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "1");
    // The first write must carry the shipped settings along: TV=0 appears in the user's file
    // although only Index was written.
    EXPECT_TRUE(store->WriteString("Index", "2"));
    EXPECT_EQ(readFile(config.file("kavelo-video-convert/config.ini")), "[INI]\nIndex=2\nTV=0\n");
    // Write permission is then given back, since files cannot be deleted from a read-only folder.
    store->Release();
    ::chmod(program.path().c_str(), 0755);
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace plovex
