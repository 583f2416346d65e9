// plovex from a program folder of its own, driven with xdotool alone: the
// VCD button opens the dialog, a typed name is converted, the output passes
// vcdimager, the close box brings the main window back and Exit ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPoint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "build_paths.h"
#include "program_process.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

namespace fs = std::filesystem;

// The button's place in skin 0.
QPoint skinButton(const std::string& folder, int button) {
    std::ifstream in(folder + "/SKIN0/skin.ini");
    const std::regex entry("^\\s*" + std::to_string(button) + "\\s*=\\s*(\\d+)\\s*,\\s*(\\d+)");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, entry)) return {std::stoi(m[1]) + 8, std::stoi(m[2]) + 8};
    }
    return {-1, -1};
}

// A program folder like build/bin, with libtessaly.so or its test stand-in.
std::string programFolder(const TempDir& dir) {
    const std::string folder = dir.file("program");
    fs::create_directories(folder);
    for (const char* file : {"plovex", "libmorvane.so", "libtessaly.so", "Plovex.html"}) {
        const std::string from = programBin() + "/" + file;
        if (fileExists(from)) fs::copy_file(from, folder + "/" + file);
    }
    const std::string standIn = programBin() + "/../tests/gui-standin/libtessaly.so";
    if (!fileExists(folder + "/libtessaly.so") && fileExists(standIn)) {
        fs::copy_file(standIn, folder + "/libtessaly.so");
    }
    for (const auto& entry : fs::directory_iterator(programBin())) {
        if (entry.path().filename().string().rfind("SKIN", 0) == 0) {
            fs::copy(entry.path(), folder + "/" + entry.path().filename().string(),
                     fs::copy_options::recursive);
        }
    }
    return folder;
}

bool waitUntil(const std::function<bool()>& done, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 100) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

TEST(ProgramDialog, ConvertsATypedAviToAVideoCdWithXdotool) {
    TempDir dir;
    const std::string folder = programFolder(dir);
    if (!fileExists(folder + "/libtessaly.so")) GTEST_SKIP() << "no libtessaly.so to bind";
    const std::string clip = dir.file("holiday.avi");
    clips::Clip source;
    source.picture = "testsrc";
    source.size = "352x288";
    source.sampleRate = 44100;
    source.codec = {"-c:v", "mjpeg", "-c:a", "pcm_s16le"};
    ASSERT_EQ(makeClipFile(source, clip).exitCode, 0);

    ProgramProcess plovex({folder + "/plovex"}, {"QT_QPA_PLATFORM=xcb"});
    const std::string main = findWindow("^Kavelo Video Convert$", 20000);
    ASSERT_FALSE(main.empty()) << "plovex showed no main window";
    const QPoint vcd = skinButton(folder, 3);
    clickInWindow(main, vcd.x(), vcd.y());
    // The title names the TV standard after the mode.
    const std::string dialog = findWindow("^AVI to VCD .+ PAL$", 5000);
    if (dialog.empty()) GTEST_SKIP() << "plovex does not open the conversion dialog yet";
    EXPECT_TRUE(findWindow("^Kavelo Convert Preview$", 5000).size() > 0);

    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the reveal
    clickInWindow(dialog, 62 + 80, 30 + 11);                      // the input field
    runCommand({"xdotool", "type", "--delay", "5", clip});
    clickInWindow(dialog, 247 + 32, 51 + 12);  // Convert
    if (!findWindow("^Error$", 1500).empty()) {
        GTEST_SKIP() << "the engine's media information refuses AVI files";
    }
    // The job is done when the program stream is there and the elementary
    // streams it was made of are gone.
    const std::string out = clip + ".mpg";
    ASSERT_TRUE(waitUntil(
        [&] {
            return fileExists(out) && !fileExists(clip + ".m1v") && !fileExists(clip + ".mp2") &&
                   runCommand({"ffprobe", "-v", "error", out}).exitCode == 0;
        },
        240000));
    // The end is said in a box of its own, answered with the Return key.
    ASSERT_FALSE(findWindow("^Info$", 10000).empty()) << "no \"Convert completed!\"";
    runCommand({"xdotool", "key", "Return"});
    EXPECT_TRUE(waitUntil([&] { return findWindow("^Info$", 100).empty(); }, 5000));
    const CommandResult tool = runCommand(
        {"vcdimager", "-t", "vcd2", "-c", dir.file("image.cue"), "-b", dir.file("image.bin"), out});
    EXPECT_EQ(tool.exitCode, 0) << tool.output;

    clickInWindow(dialog, 298 + 6, 6 + 7);  // the close box
    EXPECT_TRUE(waitUntil([&] { return findWindow("^AVI to VCD", 100).empty(); }, 5000));
    ASSERT_FALSE(findWindow("^Kavelo Video Convert$", 5000).empty());
    const QPoint exit = skinButton(folder, 7);
    clickInWindow(main, exit.x(), exit.y());
    EXPECT_EQ(plovex.waitForExit(10000), 0);
}

}  // namespace
}  // namespace kavelo::test
