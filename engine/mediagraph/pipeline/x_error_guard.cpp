/*
 * Sorts X protocol errors into those dropped here and those passed to the earlier handler. The
 * watch and guard functions fill two lists, onXError consults them through takeError, and
 * takeXErrors reads and clears what a connection met.
 */
#include "pipeline/x_error_guard.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kavelo::pipeline {
namespace {

struct WatchedConnection {
    Display* display;
    bool errorSeen;
};

// Process-wide: the handler that was there before ours, the watched
// connections and the guarded windows.
struct XErrorGuardState {
    std::once_flag installed;
    XErrorHandler previous = nullptr;
    std::mutex mutex;  // never held while calling Xlib
    std::vector<WatchedConnection> connections;
    std::vector<unsigned long> windows;
};

XErrorGuardState& guardState() {
    // Never deleted, so an error arriving during static destruction at exit still finds it.
    static auto* state = new XErrorGuardState;  // lives as long as the process
    return *state;
}

bool windowGone(unsigned char errorCode) {
    return errorCode == BadWindow || errorCode == BadDrawable || errorCode == BadMatch;
}

// True when the error is one of ours to swallow.
bool takeError(Display* display, const XErrorEvent& event) {
    XErrorGuardState& s = guardState();
    std::lock_guard lock(s.mutex);
    // Watched connections come first, so the error is recorded even when it concerns a guarded
    // window.
    for (WatchedConnection& c : s.connections) {
        if (c.display != display) continue;
        c.errorSeen = true;
        return true;
    }
    // On an unwatched connection, BadWindow is taken for any window, but BadAccess only if its
    // resource is guarded.
    return std::find(s.windows.begin(), s.windows.end(), event.resourceid) != s.windows.end() ||
           windowGone(event.error_code);
}

int onXError(Display* display, XErrorEvent* event) {
    if (takeError(display, *event)) return 0;
    XErrorHandler previous = guardState().previous;
    return previous ? previous(display, event) : 0;
}

// The one place the engine sets an X error handler.
void installGuard() {
    XErrorGuardState& s = guardState();
    // Installing twice would make onXError its own previous handler, and it would call itself
    // endlessly.
    std::call_once(s.installed, [&s] { s.previous = XSetErrorHandler(onXError); });
}

}  // namespace

void watchXConnection(Display* display) {
    installGuard();
    if (!display) return;
    XErrorGuardState& s = guardState();
    std::lock_guard lock(s.mutex);
    s.connections.push_back({display, false});
}

void forgetXConnection(Display* display) {
    XErrorGuardState& s = guardState();
    std::lock_guard lock(s.mutex);
    // Drops any unread error too, so a later connection at the same address starts clean.
    std::erase_if(s.connections,
                  [display](const WatchedConnection& c) { return c.display == display; });
}

// Errors arrive asynchronously, so call XSync first to learn about requests just sent. An
// unwatched display gives false.
bool takeXErrors(Display* display) {
    XErrorGuardState& s = guardState();
    std::lock_guard lock(s.mutex);
    for (WatchedConnection& c : s.connections)
        if (c.display == display) return std::exchange(c.errorSeen, false);
    return false;
}

void guardXWindow(unsigned long window) {
    installGuard();
    XErrorGuardState& s = guardState();
    std::lock_guard lock(s.mutex);
    s.windows.push_back(window);
}

void releaseXWindow(unsigned long window) {
    XErrorGuardState& s = guardState();
    std::lock_guard lock(s.mutex);
    // Removes every entry for the window, even if it was guarded twice.
    std::erase(s.windows, window);
}

}  // namespace kavelo::pipeline
