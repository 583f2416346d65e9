// plovex as a program in a program folder of its own, driven under Xvfb with
// xdotool: the refused start-ups and a user's first minutes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "gui_display.h"
#include "gui_fixture.h"
#include "program_folder.h"
#include "run_command.h"
#include "skin_files.h"
#include "x_shape.h"

namespace plovex {
namespace {

using kavelo::test::runCommand;
using namespace std::chrono_literals;

// Starts the plovex executable as a child process and works its windows from outside with
// command-line X tools. Program forks, execs and later reaps the child, while the free functions
// find windows by title, read their geometry, grab the screen and send clicks. ProgramTest
// prepares the folder; a test adds libraries and settings to it before it constructs Program,
// because the child starts at once. The two processes share no memory, so results come back as
// window titles, pixels, files and an exit status, mostly by polling.
class Program {
public:
    // `path` goes before the search path (for a recording xdg-open).
    explicit Program(const std::string& folder, const std::string& path = "") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            if (!path.empty()) ::setenv("PATH", (path + ":" + ::getenv("PATH")).c_str(), 1);
            // execl returns only when it fails. The child then leaves through _exit with 127,
            // which skips the test framework's exit handlers, and Wait reports that 127.
            const std::string exe = folder + "/plovex";
            ::execl(exe.c_str(), exe.c_str(), nullptr);
            ::_exit(127);
        }
    }
    ~Program() {
        // After Wait has reaped the child, or after a failed fork, pid_ is -1. The guard matters
        // because kill(-1, ...) would signal every process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status, or -1 when the program is still running after 20 s.
    int Wait() {
        for (int i = 0; i < 400; ++i) {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child still runs, so 400 rounds of 50 ms
            // add up to the 20 s limit.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A death by signal maps to 128 plus the signal number, for example 139 for
                // SIGSEGV (11), so a crash cannot pass for exit status 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// The id of the first visible window whose name matches, waiting up to 20 s.
std::string FindWindow(const std::string& name) {
    // With --sync xdotool blocks until a window matches; timeout ends that wait with a non-zero
    // status, which becomes the empty string below.
    const auto r = runCommand(
        {"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", name});
    return r.exitCode == 0 ? r.output.substr(0, r.output.find('\n')) : "";
}

// Looks once without waiting, so a false answer holds only for this moment. Call it after
// FindWindow has shown that the program is up.
bool AnyWindowNamed(const std::string& name) {
    return runCommand({"xdotool", "search", "--onlyvisible", "--name", name}).exitCode == 0;
}

QRect Geometry(const std::string& window) {
    const auto r = runCommand({"xdotool", "getwindowgeometry", "--shell", window});
    // Picks a number out of the KEY=value lines: "WIDTH=490" gives 490, because stoi stops at the
    // line end. A missing key gives -1.
    auto value = [&r](const std::string& key) {
        const auto at = r.output.find(key + "=");
        return at == std::string::npos ? -1 : std::stoi(r.output.substr(at + key.size() + 1));
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QImage Screen() {
    const std::string path = ::testing::TempDir() + "/plovex-screen.png";
    runCommand({"import", "-window", "root", path});
    return QImage(QString::fromStdString(path));
}

void Click(int x, int y, int button = 1) {
    runCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                std::to_string(button)});
}

// Clicks the middle of a tool button (26 x 26) of a skin on the window at `at`.
void ClickButton(const QRect& at, int skin, int number) {
    // Control positions are relative to the window. A button at 100,50 on a window at 200,300 is
    // clicked at 313,363; a number without an entry causes no click.
    for (const ControlEntry& e : ReadControls(SkinFolderPath(skin) + "/skin.ini")) {
        if (e.number == number) Click(at.x() + e.x + 13, at.y() + e.y + 13);
    }
}

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::GuiDisplay().empty());
        folder.CopyProgram();
        folder.LinkShippedSkins();
    }
    test::TestProgramFolder folder;
};

struct RefusedStart {
    const char* name;
    bool engine, partialEngine, tessaly;
    friend void PrintTo(const RefusedStart& c, std::ostream* out) { *out << c.name; }
};

class RefusedStartTest : public ProgramTest, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(RefusedStartTest, OnlyTheCannotFindDllBoxThenExitZero) {
    const RefusedStart& c = GetParam();
    if (c.engine) folder.LinkFile(test::BuildBin() + "/libmorvane.so", "libmorvane.so");
    if (c.partialEngine) folder.LinkFile(test::PartialEngineLibrary(), "libmorvane.so");
    if (c.tessaly) folder.LinkFile(test::TessalyLibrary(), "libtessaly.so");
    Program plovex(folder.path());
    const std::string box = FindWindow("^error$");
    ASSERT_FALSE(box.empty());
    EXPECT_FALSE(AnyWindowNamed("Kavelo"));
    const QRect at = Geometry(box);
    test::SaveArtifact(Screen().copy(at), std::string("cannot-find-dll-") + c.name);
    // The key press goes to whichever window has the focus, so the box must have it before Return
    // is sent.
    runCommand({"xdotool", "windowfocus", "--sync", box});
    runCommand({"xdotool", "key", "Return"});
    EXPECT_EQ(plovex.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, RefusedStartTest,
                         ::testing::Values(RefusedStart{"NoTessaly", true, false, false},
                                           RefusedStart{"EngineWithoutShared", false, true, true},
                                           RefusedStart{"NoEngine", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ShapedWindowSkinCycleMenuHelpAndExit) {
    folder.LinkLibraries();
    folder.WriteConfig("[INI]\nIndex=1\n");
    // A desktop opener that writes down what it is asked to open.
    kavelo::test::TempDir tools;
    const std::string opened = tools.file("opened");
    kavelo::test::writeFile(tools.file("xdg-open"), "#!/bin/sh\necho \"$@\" >> " + opened + "\n");
    std::filesystem::permissions(tools.file("xdg-open"), std::filesystem::perms::owner_all);
    Program plovex(folder.path(), tools.path());
    const std::string window = FindWindow("^Kavelo Video Convert$");
    ASSERT_FALSE(window.empty());
    const QRect at = Geometry(window);
    EXPECT_EQ(at.size(), QSize(490, 239));
    EXPECT_GT(test::ShapeRectangleCount(std::stoul(window)), 1);

    // ClickButton looks up skin.ini in this process, so the override has to name the child's
    // folder before the first click.
    OverrideProgramFolder(folder.path());
    ClickButton(at, 1, 9);
    EXPECT_TRUE(WaitFor([&] { return folder.Config() == "[INI]\nIndex=2\n"; })) << folder.Config();

    // The menu with its banner where the mouse is; Escape closes it.
    const QPoint menuAt(at.x() + 245, at.y() + 228);
    // Samples one pixel inside the banner. A bluish (200,200,255) passes, while white or grey
    // fails because red must be below 255 and blue exactly 255.
    auto bannerShown = [&menuAt] {
        const QColor banner = Screen().pixelColor(menuAt.x() + 4, menuAt.y() + 40);
        return banner.blue() == 255 && banner.red() < 255 && banner.red() == banner.green();
    };
    Click(menuAt.x(), menuAt.y(), 3);
    EXPECT_TRUE(WaitFor(bannerShown));
    test::SaveArtifact(Screen().copy(at.adjusted(0, 0, 200, 220)), "program-popup-menu");
    runCommand({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return !bannerShown(); }));

    // Help (button 10) opens the page in the program folder.
    ClickButton(at, 2, 10);
    EXPECT_TRUE(WaitFor([&] {
        return kavelo::test::readFile(opened).find(folder.file("Plovex.html")) != std::string::npos;
    })) << kavelo::test::readFile(opened);

    // Exit (button 7) ends the program with status 0.
    ClickButton(at, 2, 7);
    EXPECT_EQ(plovex.Wait(), 0);
}

}  // namespace
}  // namespace plovex
