// An installed or built program started in the background under the tests'
// Xvfb, optionally as another user, and found on the screen with xdotool.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace kavelo::test {

class ProgramProcess {
public:
    // argv[0] is the program; `environment` entries are "NAME=value" added
    // to the test's own; uid/gid -1 keep the test's user.
    ProgramProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, int uid = -1, int gid = -1);
    ~ProgramProcess();
    // Exit status once ended within the limit; -1 otherwise.
    int waitForExit(int limitMs);

private:
    pid_t pid_ = -1;
};

// The first window whose name matches the pattern, or "" after the limit.
std::string findWindow(const std::string& namePattern, int limitMs);
// Left-clicks at (x, y) inside the window.
void clickInWindow(const std::string& window, int x, int y);

}  // namespace kavelo::test
