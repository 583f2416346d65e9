// Exit statuses and error lines of kavelo-convert.
#pragma once
#include <string>

namespace kavelo::cli {

constexpr int kExitSucceeded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;  // also an input the engine refuses
// kExitCancelled (130) is in interrupt.h, beside the handler that uses it.

// "kavelo-convert: text" on standard error.
void printError(const std::string& text);

// The engine's reports end their lines with CR LF; a terminal and a pipe want LF.
std::string withLineFeeds(const std::string& text);

}  // namespace kavelo::cli
