#include "play/video_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "pipeline/x_error_guard.h"

namespace morvane {
namespace {

using namespace kavelo::pipeline;

// The one display connection of all video windows; every use holds the mutex.
struct VideoDisplayState {
    std::recursive_mutex mutex;
    std::atomic<Display*> display{nullptr};
    Atom deleteWindow = 0;
};

VideoDisplayState& videoDisplay() {
    static auto* state = new VideoDisplayState;  // lives as long as the process
    return *state;
}

// The connection, opened on first use (again later if there was no server).
// Errors on it (a window that went away) are noted, never fatal.
Display* openDisplay() {
    VideoDisplayState& s = videoDisplay();
    if (Display* d = s.display.load()) return d;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    watchXConnection(d);
    s.deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    s.display.store(d);
    return d;
}

// Runs the calls queued so far and tells whether any of them failed.
bool syncFailed(Display* d) {
    XSync(d, False);
    return takeXErrors(d);
}

bool readAttributes(Display* d, unsigned long id, XWindowAttributes& a) {
    if (id == 0) return false;
    syncFailed(d);
    const Status ok = XGetWindowAttributes(d, Window(id), &a);
    return !syncFailed(d) && ok;
}

WindowSize screenSize(Display* d) {
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

void setOverride(Display* d, Window w, bool on) {
    XSetWindowAttributes a{};
    a.override_redirect = on ? True : False;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
}

}  // namespace

bool VideoWindow::create(const char* title) {
    destroy();
    std::lock_guard lock(videoDisplay().mutex);
    Display* d = openDisplay();
    if (!d) return false;
    const int screenNo = DefaultScreen(d);
    const unsigned long black = BlackPixel(d, screenNo);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screenNo), 0, 0, 1, 1, 0, black, black);
    Atom protocols[] = {videoDisplay().deleteWindow};
    XSetWMProtocols(d, w, protocols, 1);
    XStoreName(d, w, title && *title ? title : "Video");
    if (syncFailed(d)) return false;
    window_ = w;
    // The video sink's own connection meets errors about it once a caller
    // destroys its window, and ours with it, while the video plays.
    guardXWindow(window_);
    return true;
}

void VideoWindow::destroy() {
    if (window_ == 0) return;
    std::lock_guard lock(videoDisplay().mutex);
    Display* d = videoDisplay().display.load();
    XDestroyWindow(d, Window(window_));
    syncFailed(d);
    releaseXWindow(window_);
    window_ = owner_ = 0;
    fullScreen_ = false;
}

void VideoWindow::show(unsigned long owner, WindowSize picture) {
    if (window_ == 0) return;
    std::lock_guard lock(videoDisplay().mutex);
    const WindowSize screen = screenSize(videoDisplay().display.load());
    picture_ = {std::clamp(picture.width, 1, screen.width),
                std::clamp(picture.height, 1, screen.height)};
    owner_ = isWindow(owner) ? owner : 0;
    if (fullScreen_) return;  // stays full screen; leaving it goes to the new place
    if (owner_)
        placeInOwner();
    else
        placeOnOwn();
}

void VideoWindow::hide() {
    if (window_ == 0) return;
    std::lock_guard lock(videoDisplay().mutex);
    Display* d = videoDisplay().display.load();
    XUnmapWindow(d, Window(window_));
    syncFailed(d);
}

bool VideoWindow::fitToOwner() {
    if (window_ == 0 || owner_ == 0 || fullScreen_) return false;
    std::lock_guard lock(videoDisplay().mutex);
    if (!isWindow(owner_)) return false;
    placeInOwner();
    return true;
}

bool VideoWindow::toggleFullScreen() {
    if (window_ == 0) return false;
    std::lock_guard lock(videoDisplay().mutex);
    Display* d = videoDisplay().display.load();
    const Window w = Window(window_);
    XUnmapWindow(d, w);
    fullScreen_ = !fullScreen_;
    setOverride(d, w, fullScreen_);
    if (fullScreen_) {
        const WindowSize screen = screenSize(d);
        XReparentWindow(d, w, RootWindow(d, DefaultScreen(d)), 0, 0);
        XMoveResizeWindow(d, w, 0, 0, unsigned(screen.width), unsigned(screen.height));
        XMapRaised(d, w);
        return !syncFailed(d);
    }
    if (owner_ && isWindow(owner_))
        placeInOwner();
    else
        placeOnOwn();
    return !syncFailed(d);
}

WindowSize VideoWindow::size() const {
    std::lock_guard lock(videoDisplay().mutex);
    Display* d = videoDisplay().display.load();
    XWindowAttributes a{};
    if (!d || !readAttributes(d, window_, a)) return {};
    return {a.width, a.height};
}

bool VideoWindow::isWindow(unsigned long id) {
    std::lock_guard lock(videoDisplay().mutex);
    Display* d = openDisplay();
    XWindowAttributes a{};
    return d && readAttributes(d, id, a);
}

void VideoWindow::handleEvents() {
    VideoDisplayState& s = videoDisplay();
    std::lock_guard lock(s.mutex);
    Display* d = s.display.load();
    if (!d) return;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == s.deleteWindow)
            XUnmapWindow(d, event.xclient.window);
    }
    syncFailed(d);
}

// Over the owner's whole client area, above the owner's other children.
void VideoWindow::placeInOwner() {
    Display* d = videoDisplay().display.load();
    XWindowAttributes owner{};
    if (!readAttributes(d, owner_, owner)) return;
    const Window w = Window(window_);
    XReparentWindow(d, w, Window(owner_), 0, 0);
    XMoveResizeWindow(d, w, 0, 0, unsigned(std::max(owner.width, 1)),
                      unsigned(std::max(owner.height, 1)));
    XMapRaised(d, w);
    syncFailed(d);
}

// A top-level window of the picture's size.
void VideoWindow::placeOnOwn() {
    Display* d = videoDisplay().display.load();
    const Window w = Window(window_);
    XReparentWindow(d, w, RootWindow(d, DefaultScreen(d)), 0, 0);
    XResizeWindow(d, w, unsigned(picture_.width), unsigned(picture_.height));
    XMapRaised(d, w);
    syncFailed(d);
}

}  // namespace morvane
