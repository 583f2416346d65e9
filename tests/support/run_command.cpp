/*
 * Runs programs for the tests and finds the folder of built binaries. runCommand forks, points the
 * child's stdout and stderr at one pipe, executes argv there and gathers the text and exit status
 * in the parent; haveProgram and makeClipFile are built on it. A program that cannot be executed
 * shows up as exit code 127, from the child's _exit.
 */
#include "run_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kavelo::test {

CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int fds[2];
    if (argv.empty() || ::pipe(fds) != 0) return result;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // Reads to end of file before waitpid: a child that fills the pipe would otherwise block while
    // the parent waited for it. End of file comes only once the parent's own write end is closed
    // too.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool haveProgram(const std::string& name) {
    return runCommand({"sh", "-c", "command -v " + name}).exitCode == 0;
}

// The program folder: KAVELO_BIN_DIR, else the one beside the test programs'
// folder (build/tests/bin -> build/bin), so a test finds it however it is run.
CommandResult makeClipFile(const clips::Clip& clip, const std::string& path) {
    return runCommand(clips::ffmpegCommand(clip, path));
}

std::string binDir() {
    if (const char* dir = std::getenv("KAVELO_BIN_DIR")) return dir;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = self.parent_path().parent_path().parent_path() / "bin";
        if (std::filesystem::is_directory(beside, error)) return beside.string();
    }
    return "build/bin";
}

}  // namespace kavelo::test
