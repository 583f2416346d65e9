#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace kavelo::cli {
namespace {

std::atomic<int> interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

void onInterrupt(int) {
    if (interrupts.fetch_add(1) > 0) {
        // Leave the terminal on a fresh line; only async-signal-safe calls here.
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

bool interruptRequested() { return interrupts.load() > 0; }

}  // namespace kavelo::cli
