/*
 * Makes the elements that pipelines end in, with a fallback where the preferred one cannot work on
 * this machine. Sound output and XVideo are tried by taking an element to READY, where devices are
 * opened, since an installed plugin proves nothing about the hardware. The sound answer is kept
 * for the process, while XVideo is tried for each sink. The scaled window sink hides its four
 * elements in a bin with one input pad, so it links like a plain sink.
 */
#include "pipeline/sinks.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <cstring>
#include <mutex>

namespace kavelo::pipeline {
namespace {

// Whether automatic audio output found a real device or fell back to a fake one.
bool probeSoundDevice() {
    GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
    if (!probe) return false;
    bool real = false;
    // autoaudiosink chooses its child on the way to READY; before that there is no real choice to
    // inspect.
    if (gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
        GstIterator* children = gst_bin_iterate_elements(GST_BIN(probe));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
            auto* child = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(child);
            const char* name = factory ? GST_OBJECT_NAME(factory) : "";
            real = real || std::strcmp(name, "fakesink") != 0;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(children);
    }
    // An element has to be back in NULL before its last reference is dropped, or its resources are
    // not released properly.
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    return real;
}

struct SoundOutputState {
    std::once_flag probed;
    bool haveDevice = false;
};

// C++ makes the first construction thread-safe; the once_flag inside then guards the probe itself.
SoundOutputState& soundOutput() {
    static SoundOutputState state;
    return state;
}

// xvimagesink only when the display has an XVideo adaptor it can open.
GstElement* openableXvSink(const char* name) {
    GstElement* sink = gst_element_factory_make("xvimagesink", name);
    if (!sink) return nullptr;
    // The element that passed the test is the one returned, so it goes back to NULL first and the
    // pipeline can start it normally.
    const bool opens = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(sink, GST_STATE_NULL);
    if (opens) return sink;
    gst_object_unref(sink);
    return nullptr;
}

}  // namespace

GstElement* makeDiscardingSink(const char* name, bool clocked) {
    GstElement* sink = gst_element_factory_make("fakesink", name);
    if (sink) g_object_set(sink, "sync", gboolean(clocked), nullptr);
    return sink;
}

GstElement* makeWindowSink(unsigned long window, const char* name, bool tryXv) {
    GstElement* sink = tryXv ? openableXvSink(name) : nullptr;
    if (!sink) sink = gst_element_factory_make("ximagesink", name);
    // Has to happen before the first frame, because a sink without a handle opens a window of its
    // own.
    if (sink) gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), guintptr(window));
    return sink;
}

GstElement* makeAudioSink() {
    SoundOutputState& s = soundOutput();
    std::call_once(s.probed, [&s] { s.haveDevice = probeSoundDevice(); });
    if (s.haveDevice) return gst_element_factory_make("autoaudiosink", "audiosink");
    // Clocked, so that the silent branch still runs at playback pace.
    return makeDiscardingSink("audiosink", true);
}

GstElement* makeScaledWindowSink(unsigned long window, GstElement** outputCaps) {
    *outputCaps = nullptr;
    GstElement* bin = gst_bin_new("videosink");
    GstElement* scale = gst_element_factory_make("videoscale", "videoscale");
    GstElement* convert = gst_element_factory_make("videoconvert", "videoconvert");
    GstElement* caps = gst_element_factory_make("capsfilter", "outputsize");
    GstElement* sink = makeWindowSink(window, "ximagesink", false);
    // The bin owns nothing yet, so the elements made so far are released one by one. After
    // gst_bin_add_many they belong to the bin, and releasing it is enough.
    if (!scale || !convert || !caps || !sink) {
        for (GstElement* e : {scale, convert, caps, sink})
            if (e) gst_object_unref(e);
        gst_object_unref(bin);
        return nullptr;
    }
    // Square display pixels: the scaler keeps the picture's aspect with borders.
    g_object_set(sink, "pixel-aspect-ratio", "1/1", nullptr);
    // Fixes just the pixel shape; the width and height stay open until the caller sets them on the
    // filter.
    GstCaps* square = gst_caps_from_string("video/x-raw,pixel-aspect-ratio=1/1");
    g_object_set(caps, "caps", square, nullptr);
    gst_caps_unref(square);
    gst_bin_add_many(GST_BIN(bin), scale, convert, caps, sink, nullptr);
    if (!gst_element_link_many(scale, convert, caps, sink, nullptr)) {
        gst_object_unref(bin);
        return nullptr;
    }
    // The ghost pad keeps its own hold on the scaler's pad, so this reference is dropped once it
    // is made.
    GstPad* input = gst_element_get_static_pad(scale, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
    gst_object_unref(input);
    *outputCaps = GST_ELEMENT(gst_object_ref(caps));
    return bin;
}

}  // namespace kavelo::pipeline
