/*
 * Runs a program as a child process and gathers what it prints through two pipes. The child's side
 * ends in execChild, while the parent reads until both pipes reach end of file and only then
 * collects the exit status. The same reading loop sends the requested signals and enforces the
 * time limit, so no second thread is needed.
 */
#include "program_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kavelo::test {
namespace {

struct Pipes {
    int out[2];  // stdout
    int err[2];  // stderr
};

// Runs in the forked child and never returns. If execv fails, _exit ends the child with 127
// without running the exit handlers or flushing the stdio buffers copied from the parent.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const Pipes& p) {
    ::dup2(p.out[1], 1);
    ::dup2(p.err[1], 2);
    for (int fd : {p.out[0], p.out[1], p.err[0], p.err[1]}) ::close(fd);
    // putenv keeps the pointer instead of copying the text, so the strings must live until execv;
    // they do, as this frame is never left.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Reads both pipes until both are closed; stdout goes to out as well as output.
void readOutput(int outFd, int errFd, pid_t pid, int interrupts, int signal, ProgramRun& r) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    for (int open = 2; open > 0;) {
        // The whole text so far is searched, so a marker split between two reads is still found.
        // The inner loop counts interrupts down to 0, hence the signals go out only once.
        if (interrupts > 0 && r.output.find("%  ") != std::string::npos) {
            // Apart: a pending signal does not queue a second one.
            for (; interrupts > 0; --interrupts) {
                ::kill(pid, signal);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end\n" << r.output;
            ::kill(pid, SIGKILL);
        }
        // The 100 ms limit brings the loop back to the deadline check even when the child prints
        // nothing.
        if (::poll(p, 2, 100) <= 0) continue;
        for (pollfd& f : p) {
            // A closed pipe may report POLLHUP alone; read then returns 0, which is how the end is
            // noticed.
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(f.fd, buf, sizeof buf);
            if (n <= 0) {
                // poll skips entries with a negative descriptor, so the closed pipe no longer
                // wakes the loop.
                f.fd = -1;
                --open;
                continue;
            }
            r.output.append(buf, static_cast<size_t>(n));
            if (f.fd == outFd) r.out.append(buf, static_cast<size_t>(n));
        }
    }
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int interrupts, int signal) {
    ProgramRun result;
    Pipes p;
    if (::pipe(p.out) != 0) return result;
    if (::pipe(p.err) != 0) {
        ::close(p.out[0]);
        ::close(p.out[1]);
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) execChild(program, args, env, p);
    ::close(p.out[1]);
    ::close(p.err[1]);
    if (pid > 0) readOutput(p.out[0], p.err[0], pid, interrupts, signal, result);
    ::close(p.out[0]);
    ::close(p.err[0]);
    int status = 0;
    // Waiting comes after the pipes are drained, since a child blocked on a full pipe would never
    // exit. If fork failed, exitCode keeps its -1.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace kavelo::test
