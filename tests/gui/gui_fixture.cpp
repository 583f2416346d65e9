/*
 * Assembles a throwaway program folder, mostly from symbolic links into the build tree, so that
 * tests can vary skins, libraries and settings without touching the built files. The link helpers
 * all end in LinkFile, and the folder lives in the object's TempDir.
 */
#include "gui_fixture.h"

#include <unistd.h>

#include <filesystem>

namespace plovex::test {

std::string BuildBin() { return PLOVEX_TEST_BUILD_DIR "/bin"; }

std::string TessalyLibrary() {
    const std::string built = BuildBin() + "/libtessaly.so";
    return kavelo::test::fileExists(built) ? built
                                           : PLOVEX_TEST_BUILD_DIR
               "/tests/gui-standin/libtessaly.so";
}

std::string PartialEngineLibrary() {
    return PLOVEX_TEST_BUILD_DIR "/tests/gui-partial-engine/libmorvane.so";
}

void TestProgramFolder::LinkSkin(int from, int to) {
    // The two numbers let a test offer a skin under another slot: LinkSkin(2, 5) makes SKIN5 point
    // to the built SKIN2.
    LinkFile(BuildBin() + "/SKIN" + std::to_string(from), "SKIN" + std::to_string(to));
}

void TestProgramFolder::LinkShippedSkins() {
    for (int i = 0; i < 3; ++i) LinkSkin(i, i);
}

void TestProgramFolder::LinkFile(const std::string& target, const std::string& name) {
    // This throws if the name already exists, so a name can be linked only once per folder.
    std::filesystem::create_symlink(target, file(name));
}

void TestProgramFolder::LinkLibraries() {
    LinkFile(BuildBin() + "/libmorvane.so", "libmorvane.so");
    LinkFile(TessalyLibrary(), "libtessaly.so");
}

void TestProgramFolder::CopyProgram() {
    std::filesystem::copy_file(BuildBin() + "/plovex", file("plovex"));
    LinkFile(BuildBin() + "/Plovex.html", "Plovex.html");
}

void TestProgramFolder::WriteConfig(const std::string& text) {
    kavelo::test::writeFile(file("config.ini"), text);
}

std::string TestProgramFolder::Config() const { return kavelo::test::readFile(file("config.ini")); }

void SaveArtifact(const QImage& image, const std::string& name) {
    const std::string folder = PLOVEX_TEST_BUILD_DIR "/test-artifacts";
    // QImage::save does not create missing folders.
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString(folder + "/" + name + ".png"));
}

}  // namespace plovex::test
