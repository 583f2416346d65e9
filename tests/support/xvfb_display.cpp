/*
 * Starts one Xvfb for the whole process and publishes its name in DISPLAY. The first xvfbDisplay
 * call builds a static XvfbServer, whose constructor either adopts the given display or forks Xvfb
 * and waits for the number it reports; the static's destructor ends the server at exit. When the
 * start fails, display stays empty and DISPLAY is left as it was.
 */
#include "xvfb_display.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kavelo::test {
namespace {

struct XvfbServer {
    pid_t pid = -1;
    std::string display;

    XvfbServer() {
        if (const char* given = std::getenv("KAVELO_TEST_DISPLAY")) {
            display = given;
            ::setenv("DISPLAY", given, 1);
            return;
        }
        start();
    }
    ~XvfbServer() {
        // pid stays -1 when the display was given, so a server not started here is left running.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Xvfb picks a free display number and writes it to the pipe when ready.
    void start() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "+extension", "MIT-SHM", "-noreset", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        char buffer[32] = {};
        // Blocks until Xvfb reports its number or exits; with the parent's write end closed, an
        // exit gives 0 bytes.
        ssize_t got = pid > 0 ? ::read(fds[0], buffer, sizeof buffer - 1) : -1;
        ::close(fds[0]);
        if (got <= 0) return;
        display = ":" + std::to_string(std::atoi(buffer));
        ::setenv("DISPLAY", display.c_str(), 1);
    }
};

}  // namespace

std::string xvfbDisplay() {
    static XvfbServer server;
    return server.display;
}

}  // namespace kavelo::test
