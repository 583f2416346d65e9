/*
 * Makes a plain X window for the player to draw into and reads windows back through a connection
 * separate from the player's. The constructor opens the connection, and the other methods work
 * through it, returning empty or zero results when there is none. Grabbing pixels first asks for
 * the window's facts, because the size of the image comes from there. Child and title lookups walk
 * the server's window tree and free the lists Xlib hands out.
 */
#include "x_test_window.h"

#include "xvfb_display.h"

// Xlib's macros come last so they cannot clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kavelo::test {
namespace {

// The class holds its connection as a void pointer, which keeps Xlib's macros out of the header;
// this turns it back.
Display* dpy(void* d) { return static_cast<Display*>(d); }

}  // namespace

TestWindow::TestWindow(int width, int height) {
    if (xvfbDisplay().empty()) return;
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    display_ = d;
    const int screen = DefaultScreen(d);
    window_ =
        XCreateSimpleWindow(d, RootWindow(d, screen), 10, 10, unsigned(width), unsigned(height), 0,
                            WhitePixel(d, screen), WhitePixel(d, screen));
    XStoreName(d, Window(window_), "player test owner");
    XMapWindow(d, Window(window_));
    // Waits until the server has handled the requests, so another connection can use the window's
    // id as soon as the constructor returns.
    XSync(d, False);
}

TestWindow::~TestWindow() {
    if (!display_) return;
    XDestroyWindow(dpy(display_), Window(window_));
    XCloseDisplay(dpy(display_));
}

void TestWindow::resize(int width, int height) {
    if (!display_) return;
    XResizeWindow(dpy(display_), Window(window_), unsigned(width), unsigned(height));
    XSync(dpy(display_), False);
}

std::vector<uint8_t> TestWindow::grab() const { return grabWindow(window_); }

std::vector<uint8_t> TestWindow::grabWindow(unsigned long window) const {
    const WindowFacts f = facts(window);
    if (!f.exists) return {};
    Display* d = dpy(display_);
    XImage* image = XGetImage(d, Window(window), 0, 0, unsigned(f.width), unsigned(f.height),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(f.width) * size_t(f.height) * 3);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x102030
            // becomes 16, 32, 48.
            const unsigned long p = XGetPixel(image, x, y);
            rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    // Frees the pixel data together with the image structure.
    XDestroyImage(image);
    return rgb;
}

unsigned long TestWindow::child() const {
    if (!display_) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy(display_), Window(window_), &root, &parent, &children, &count)) return 0;
    // Several children give 0 just as none does, so a nonzero result is unambiguous.
    const unsigned long only = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return only;
}

WindowFacts TestWindow::facts(unsigned long window) const {
    WindowFacts f;
    Display* d = dpy(display_);
    XWindowAttributes a{};
    if (!d || window == 0 || !XGetWindowAttributes(d, Window(window), &a)) return f;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // The query is made for the parent alone; the child list that comes with it still has to be
    // freed.
    if (XQueryTree(d, Window(window), &root, &parent, &children, &count) && children)
        XFree(children);
    return {true, a.map_state == IsViewable, a.width, a.height, parent};
}

unsigned long TestWindow::findTopLevel(const std::string& title) const {
    Display* d = dpy(display_);
    if (!d) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    // Looks only at the root's direct children and stops at the first whose name equals the title
    // exactly.
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

int TestWindow::screenWidth() const { return display_ ? DisplayWidth(dpy(display_), 0) : 0; }

int TestWindow::screenHeight() const { return display_ ? DisplayHeight(dpy(display_), 0) : 0; }

}  // namespace kavelo::test
