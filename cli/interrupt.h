// Ctrl-C: the first SIGINT asks the running job to cancel, the second ends
// the program at once with status 130, removing the partial files named for it.
#pragma once
#include <string>
#include <vector>

namespace kavelo::cli {

constexpr int kExitCancelled = 130;

void installInterruptHandler();
bool interruptRequested();

// The files (and empty folders, after their files) a second Ctrl-C removes
// before the program ends; set once, before the job starts. disarmRemoval()
// keeps them (the job succeeded).
void removeOnSecondInterrupt(const std::vector<std::string>& paths);
void disarmRemoval();

}  // namespace kavelo::cli
