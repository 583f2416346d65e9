// The Debian package: cpack builds it from this build tree, it unpacks into
// a temporary root, and the installed plovex starts there as an ordinary
// user, finds its skins through the /usr/bin link and keeps config.ini in
// the user's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "build_paths.h"
#include "program_process.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

namespace fs = std::filesystem;
// Serves as both user and group id of the started program. The kernel takes the bare number, so no
// account has to be looked up.
constexpr int kNobody = 65534;
// Starts with a slash and ends without one, so it is appended directly to the temporary root and
// file names follow with their own slash.
const std::string kProgramDir = "/usr/lib/kavelo-video-convert";

// Returns the first .deb that the directory yields, in no fixed order, so the folder must hold a
// single package. The result is empty if there is none.
std::string onlyDeb(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".deb") return entry.path().string();
    }
    return {};
}

// "N=x,y" of the skin's Controls section.
bool buttonPlace(const std::string& skinIni, int button, int& x, int& y) {
    std::ifstream in(skinIni);
    std::string line;
    // The anchor and the equals sign keep numbers apart: for button 9, " 9 = 120, 45" gives x 120
    // and y 45, while "19=120,45" does not match.
    const std::regex entry("^\\s*" + std::to_string(button) + "\\s*=\\s*(\\d+)\\s*,\\s*(\\d+)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, entry)) {
            x = std::stoi(m[1]);
            y = std::stoi(m[2]);
            return true;
        }
    }
    return false;
}

bool waitForFileWith(const std::string& path, const std::string& text, int limitMs) {
    // The limit counts the sleeps and not the time spent reading: 10000 allows 100 tries, 100
    // milliseconds apart.
    for (int waited = 0; waited < limitMs; waited += 100) {
        if (readFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The steps build on each other: pack, unpack, check the files, then run the result. Giving
// folders to another user and starting a program as that user needs the rights of root.
TEST(Package, BuildsUnpacksAndTheInstalledProgramRuns) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);  // the installed program runs as another user
    const CommandResult packed =
        runCommand({"cpack", "-G", "DEB", "--config", buildDir() + "/CPackConfig.cmake", "-B",
                    dir.file("out")});
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    const std::string deb = onlyDeb(dir.file("out"));
    ASSERT_FALSE(deb.empty()) << packed.output;

    // The names are searched as substrings, so "libavcodec" also matches a package name that goes
    // on with a version number.
    const std::string depends = runCommand({"dpkg-deb", "-f", deb, "Depends"}).output;
    for (const char* package : {"libqt6widgets6", "qt6-qpa-plugins", "libavcodec", "libmpg123-0",
                                "libgstreamer1.0-0", "gstreamer1.0-plugins-good"}) {
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    }

    const std::string root = dir.file("root");
    ASSERT_EQ(runCommand({"dpkg-deb", "-x", deb, root}).exitCode, 0);
    // The link targets are relative, so they resolve inside the temporary root: from usr/bin up
    // one level and into usr/lib. An absolute target would lead to the real system.
    EXPECT_EQ(fs::read_symlink(root + "/usr/bin/plovex"), "../lib/kavelo-video-convert/plovex");
    EXPECT_EQ(fs::read_symlink(root + "/usr/bin/kavelo-convert"),
              "../lib/kavelo-video-convert/kavelo-convert");
    for (const char* file :
         {"/libmorvane.so", "/SKIN0/face.bmp", "/SKIN0/skin.ini", "/Plovex.html"}) {
        EXPECT_TRUE(fileExists(root + kProgramDir + file)) << file;
    }
    const std::string desktop =
        readFile(root + "/usr/share/applications/kavelo-video-convert.desktop");
    // The line breaks on both sides demand the whole line; "Exec=plovex %f" would not pass.
    EXPECT_NE(desktop.find("\nExec=plovex\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=kavelo-video-convert\n"), std::string::npos) << desktop;
    const QImage icon(QString::fromStdString(
        root + "/usr/share/icons/hicolor/256x256/apps/kavelo-video-convert.png"));
    EXPECT_EQ(icon.size(), QSize(256, 256));
    if (haveProgram("desktop-file-validate")) {
        const CommandResult valid =
            runCommand({"desktop-file-validate",
                        root + "/usr/share/applications/kavelo-video-convert.desktop"});
        EXPECT_EQ(valid.exitCode, 0) << valid.output;
    }

    // The command line through its link: the engine is found beside the real file.
    const CommandResult help = runCommand({root + "/usr/bin/kavelo-convert", "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.output;

    const std::string tessaly = root + kProgramDir + "/libtessaly.so";
    if (!fileExists(tessaly)) {
        const std::string standIn = buildDir() + "/tests/gui-standin/libtessaly.so";
        // A skip here comes after the checks of the package's contents, so those have already
        // counted.
        if (!fileExists(standIn)) GTEST_SKIP() << "libtessaly.so is not built yet";
        fs::copy_file(standIn, tessaly);  // until the real library is packaged
    }

    const std::string config = dir.file("config"), runtime = dir.file("runtime");
    for (const std::string& folder : {config, runtime}) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        // The folders are created by the test's user, so they must change hands before the program
        // can write to them. Qt also expects the runtime folder to belong to its user with mode
        // 0700.
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }
    ProgramProcess plovex({root + "/usr/bin/plovex"},
                          {"XDG_CONFIG_HOME=" + config, "HOME=" + config,
                           "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb"},
                          kNobody, kNobody);
    const std::string window = findWindow("^Kavelo Video Convert$", 20000);
    ASSERT_FALSE(window.empty()) << "the installed plovex showed no main window";

    // Button 9 changes the skin and stores "Index" in the user's folder.
    int x = 0, y = 0;
    ASSERT_TRUE(buttonPlace(root + kProgramDir + "/SKIN0/skin.ini", 9, x, y));
    // The skin file gives the button's corner; 6 pixels further in both directions lands inside
    // it.
    clickInWindow(window, x + 6, y + 6);
    EXPECT_TRUE(waitForFileWith(config + "/kavelo-video-convert/config.ini", "Index=1", 10000));
    EXPECT_FALSE(fileExists(root + kProgramDir + "/config.ini"));

    // Button 7 of the new skin ends the program.
    ASSERT_TRUE(buttonPlace(root + kProgramDir + "/SKIN1/skin.ini", 7, x, y));
    // The stored index does not prove that the window has changed yet, and the place of button 7
    // is read from the new skin, so the window gets a moment to follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clickInWindow(window, x + 6, y + 6);
    // 0 means a normal exit; waitForExit() gives -1 for a timeout or an end by a signal.
    EXPECT_EQ(plovex.waitForExit(10000), 0);
}

}  // namespace
}  // namespace kavelo::test
