#include "AVILib/preview_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace morvane {
namespace {

constexpr int kMaxWindowSide = 8192;

// One display connection per drawing thread, opened on first use.
struct PreviewDisplay {
    Display* display = nullptr;
    bool tried = false;
    bool errorSeen = false;
    ~PreviewDisplay() {
        if (display) XCloseDisplay(display);
    }
};

thread_local PreviewDisplay t_preview;
XErrorHandler g_previousHandler = nullptr;

// Errors on this thread's preview connection (e.g. a window closed meanwhile)
// are noted; errors of any other connection go to the handler that was there.
int onXError(Display* display, XErrorEvent* event) {
    if (display == t_preview.display) {
        t_preview.errorSeen = true;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

Display* previewDisplay() {
    if (!t_preview.tried) {
        t_preview.tried = true;
        static std::once_flag once;
        std::call_once(once, [] { g_previousHandler = XSetErrorHandler(onXError); });
        t_preview.display = XOpenDisplay(nullptr);
    }
    return t_preview.display;
}

bool isTrueColour32(const XWindowAttributes& a) {
    return (a.depth == 24 || a.depth == 32) && a.visual && a.visual->red_mask == 0xFF0000 &&
           a.visual->green_mask == 0xFF00 && a.visual->blue_mask == 0xFF;
}

// Nearest-neighbour scaling of the bottom-up frame into a top-down image.
char* scaleFrame(const uint8_t* frame, int32_t width, int32_t height, int w, int h) {
    auto* out = static_cast<uint32_t*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!out) return nullptr;
    for (int y = 0; y < h; ++y) {
        int32_t sy = height - 1 - int32_t(int64_t(y) * height / h);
        const auto* row = frame + size_t(sy) * size_t(width) * 4;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(int64_t(x) * width / w) * 4;
            out[size_t(y) * size_t(w) + size_t(x)] =
                uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        }
    }
    return reinterpret_cast<char*>(out);
}

}  // namespace

void drawPreviewFrame(unsigned long window, const uint8_t* frame, int32_t width, int32_t height) {
    if (window == 0 || !frame || width <= 0 || height <= 0) return;
    Display* display = previewDisplay();
    if (!display) return;
    t_preview.errorSeen = false;
    XWindowAttributes attr{};
    Status ok = XGetWindowAttributes(display, Window(window), &attr);
    XSync(display, False);
    if (!ok || t_preview.errorSeen || attr.map_state != IsViewable || !isTrueColour32(attr)) return;
    const int w = std::min(attr.width, kMaxWindowSide), h = std::min(attr.height, kMaxWindowSide);
    if (w <= 0 || h <= 0) return;
    char* pixels = scaleFrame(frame, width, height, w, h);
    if (!pixels) return;
    XImage* image = XCreateImage(display, attr.visual, unsigned(attr.depth), ZPixmap, 0, pixels,
                                 unsigned(w), unsigned(h), 32, 0);
    if (!image) {
        std::free(pixels);
        return;
    }
    GC gc = XCreateGC(display, Window(window), 0, nullptr);
    XPutImage(display, Window(window), gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(display, gc);
    XDestroyImage(image);  // frees pixels
    XSync(display, False);
}

}  // namespace morvane
