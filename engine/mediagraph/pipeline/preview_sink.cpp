/*
 * Checks a window id over a short-lived X connection of its own, then picks the sink for the
 * resulting target. A failed check yields window 0, which leads makePreviewSink to a discarding
 * sink. The target's size is a snapshot taken during the check.
 */
#include "pipeline/preview_sink.h"

#include <X11/Xlib.h>
#include <gst/gst.h>

#include "pipeline/sinks.h"
#include "pipeline/x_error_guard.h"

namespace kavelo::pipeline {
namespace {

GstElement* makeFakeRenderer() { return makeDiscardingSink("Video Renderer", false); }

}  // namespace

PreviewTarget findPreviewWindow(unsigned long window) {
    if (window == 0) return {};
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    // Xlib's default handler ends the process on an error such as a stale window id, so the watch
    // starts before the query.
    watchXConnection(display);
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(display, Window(window), &attributes);
    // Waits for the server's replies, so that an error has arrived before takeXErrors looks.
    XSync(display, False);
    const bool failed = takeXErrors(display);
    forgetXConnection(display);
    XCloseDisplay(display);
    if (!ok || failed || attributes.width <= 0 || attributes.height <= 0) return {};
    return {window, attributes.width, attributes.height};
}

GstElement* makePreviewSink(const PreviewTarget& target, bool& scaled) {
    scaled = true;
    if (target.window == 0) return makeFakeRenderer();
    GstElement* sink = makeWindowSink(target.window, "Video Renderer", true);
    if (!sink) return makeFakeRenderer();
    // makeWindowSink may have fallen back to ximagesink, so the factory is asked which one came.
    scaled = g_str_has_prefix(GST_OBJECT_NAME(gst_element_get_factory(sink)), "xvimagesink");
    // Frames are drawn as they come; waiting for the clock would slow the conversion to playback
    // speed.
    g_object_set(sink, "sync", FALSE, "force-aspect-ratio", TRUE, nullptr);
    return sink;
}

}  // namespace kavelo::pipeline
