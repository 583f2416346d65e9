/*
 * Keeps one flag that the signal handler sets and stopRequested reads. Nothing clears it, so a
 * stop stays requested for the rest of the run.
 */
#include "interrupt.h"

#include <signal.h>

#include <atomic>

namespace kavelo::cli {
namespace {

std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");

void onStopSignal(int) { stopSignalled = true; }

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A blocking read or write that a signal interrupts is resumed instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return stopSignalled.load(); }

}  // namespace kavelo::cli
