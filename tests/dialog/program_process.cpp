/*
 * Starts a program as a child process and works its windows from outside by running xdotool. The
 * constructor forks and executes, waitForExit() polls for the end, and the destructor terminates
 * and reaps a child not yet collected. They share pid_, which turns to -1 once the status is
 * collected, so that the id is not signalled or waited for again.
 */
#include "program_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "run_command.h"

namespace kavelo::test {

ProgramProcess::ProgramProcess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& environment, int uid, int gid) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // putenv() keeps the pointer itself, so the strings must stay alive until execv() copies the
    // environment.
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    // The groups go first: after setuid() to an ordinary user, both group calls would be refused.
    if (gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0)) ::_exit(126);
    if (uid >= 0 && ::setuid(uid) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

ProgramProcess::~ProgramProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

int ProgramProcess::waitForExit(int limitMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (pid_ > 0 && std::chrono::steady_clock::now() < limit) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

std::string findWindow(const std::string& namePattern, int limitMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The search runs at least once, even when the limit is 0.
    do {
        const CommandResult found =
            runCommand({"xdotool", "search", "--onlyvisible", "--name", namePattern});
        std::istringstream lines(found.output);
        std::string id;
        if (found.exitCode == 0 && std::getline(lines, id) && !id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < limit);
    return {};
}

void clickInWindow(const std::string& window, int x, int y) {
    runCommand({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                "click", "1"});
}

}  // namespace kavelo::test
