// Runs a program with its output captured and, optionally, Ctrl-C pressed
// while it shows progress.
#pragma once
#include <string>
#include <vector>

namespace kavelo::test {

struct ProgramRun {
    int exitCode = -1;   // -1 when killed by a signal
    std::string output;  // stdout and stderr, in the order written
    std::string out;     // stdout alone
};

// Runs program with args and the environment entries env ("NAME=value") added.
// After the first progress line (one with "%  ") it sends `interrupts` signals
// (SIGINT unless said), 200 ms apart as a user presses Ctrl-C. A run beyond
// 60 s fails the test.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, int interrupts = 0,
                      int signal = 2);

}  // namespace kavelo::test
