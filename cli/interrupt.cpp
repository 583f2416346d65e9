#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace kavelo::cli {
namespace {

// What the handler reads; it may run on any thread, so the names are fixed
// before it can look at them and never freed.
struct InterruptState {
    std::atomic<int> interrupts{0};
    std::atomic<bool> removalArmed{false};
    std::vector<std::string>* removals = nullptr;
};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");

InterruptState state;

void onInterrupt(int) {
    if (state.interrupts.fetch_add(1) > 0) {
        // Only async-signal-safe calls here.
        if (state.removalArmed.load()) {
            // Files and then their folders, each given as a path of either kind.
            for (const std::string& path : *state.removals) {
                if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
            }
        }
        // Leave the terminal on a fresh line.
        static const char kNewline = '\n';
        ssize_t ignored = ::write(STDERR_FILENO, &kNewline, 1);
        (void)ignored;
        ::_exit(kExitCancelled);
    }
}

}  // namespace

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() { return state.interrupts.load() > 0; }

void removeOnSecondInterrupt(const std::vector<std::string>& paths) {
    if (state.removals) return;  // one job per program run
    state.removals = new std::vector<std::string>(paths);
    state.removalArmed = true;
}

void disarmRemoval() { state.removalArmed = false; }

}  // namespace kavelo::cli
