#include "pipeline/preview_sink.h"

#include <X11/Xlib.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <atomic>
#include <mutex>

#include "pipeline/gst_runtime.h"

namespace kavelo::pipeline {
namespace {

std::atomic<int> g_windowErrors{0};
XErrorHandler g_previousHandler = nullptr;

// Errors about a window that is gone are counted, not fatal; the rest go on
// to the handler that was there before.
int onXError(Display* display, XErrorEvent* event) {
    if (event->error_code == BadWindow || event->error_code == BadDrawable ||
        event->error_code == BadMatch) {
        g_windowErrors.fetch_add(1);
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = XSetErrorHandler(onXError); });
}

GstElement* makeFakeRenderer() {
    GstElement* sink = makeElement("fakesink", "Video Renderer");
    if (sink) g_object_set(sink, "sync", FALSE, nullptr);
    return sink;
}

// xvimagesink only when the display has an XVideo adaptor it can open.
GstElement* makeWindowSink() {
    GstElement* sink = makeElement("xvimagesink", "Video Renderer");
    if (sink) {
        if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(sink, GST_STATE_NULL);
            return sink;
        }
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    return makeElement("ximagesink", "Video Renderer");
}

}  // namespace

PreviewTarget findPreviewWindow(unsigned long window) {
    if (window == 0) return {};
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    const int errorsBefore = g_windowErrors.load();
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(display, Window(window), &attributes);
    XSync(display, False);
    XCloseDisplay(display);
    if (!ok || g_windowErrors.load() != errorsBefore || attributes.width <= 0 ||
        attributes.height <= 0)
        return {};
    return {window, attributes.width, attributes.height};
}

GstElement* makePreviewSink(const PreviewTarget& target, bool& scaled) {
    scaled = true;
    if (target.window == 0) return makeFakeRenderer();
    GstElement* sink = makeWindowSink();
    if (!sink) return makeFakeRenderer();
    scaled = g_str_has_prefix(GST_OBJECT_NAME(gst_element_get_factory(sink)), "xvimagesink");
    g_object_set(sink, "sync", FALSE, "force-aspect-ratio", TRUE, nullptr);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), guintptr(target.window));
    return sink;
}

}  // namespace kavelo::pipeline
