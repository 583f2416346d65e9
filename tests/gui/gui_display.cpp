/*
 * Gives the calling test program a private X server. The first call builds a static object that
 * picks a free display number, forks Xvfb and polls until a connection succeeds; later calls
 * return the stored name. DISPLAY changes only on success, so the function must run before
 * anything connects to X.
 */
#include "gui_display.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace plovex::test {
namespace {

// A display number is taken when its socket file exists or its abstract
// socket is bound (abstract sockets are shared beyond this /tmp).
bool DisplayTaken(int number) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    if (::access(name.c_str(), F_OK) == 0) return true;
    std::ifstream unixSockets("/proc/net/unix");
    std::string line;
    while (std::getline(unixSockets, line)) {
        // The size check keeps the subtraction from wrapping on short lines. Including the "@" and
        // comparing up to the end of the line stops X10 from matching X100.
        if (line.size() >= name.size() + 1 &&
            line.compare(line.size() - name.size() - 1, std::string::npos, "@" + name) == 0) {
            return true;
        }
    }
    return false;
}

bool Answers(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

struct Server {
    pid_t pid = -1;
    std::string display;

    Server() {
        std::mt19937 random(static_cast<unsigned>(::getpid()) ^ std::random_device{}());
        for (int attempt = 0; attempt < 5 && display.empty(); ++attempt) {
            // The search starts between 100 and 899 and moves up past taken numbers. Another
            // program may still grab the number before Xvfb does; Start then fails and the next
            // attempt draws again.
            int number = 100 + static_cast<int>(random() % 800);
            while (DisplayTaken(number)) ++number;
            if (Start(":" + std::to_string(number))) display = ":" + std::to_string(number);
        }
        if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~Server() { Stop(); }

    bool Start(const std::string& name) {
        pid = ::fork();
        // The child asks to be terminated if its parent dies, and leaves through _exit so that the
        // parent's exit handlers do not run twice.
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (!std::freopen("/dev/null", "w", stderr)) ::_exit(127);
            ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", "+extension", "MIT-SHM", "-noreset", nullptr);
            ::_exit(127);
        }
        // Waits at most 100 x 50 ms, about five seconds.
        for (int i = 0; i < 100 && pid > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
            if (Answers(name)) return true;
        }
        Stop();
        return false;
    }
    void Stop() {
        // The guard matters because kill with 0 or -1 would signal a whole group of processes.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}  // namespace

std::string GuiDisplay() {
    static Server server;
    return server.display;
}

}  // namespace plovex::test
