/*
 * Wraps GStreamer initialisation and factory lookup; the first attempt's result is kept for the
 * life of the process.
 */
#include "pipeline/gst_runtime.h"

#include <gst/gst.h>

#include <mutex>

namespace kavelo::pipeline {

bool ensureGstreamer() {
    static std::once_flag once;
    static bool ready = false;
    // The host program may have initialised GStreamer already; gst_init_check reports failure
    // where gst_init would end the process.
    std::call_once(
        once, [] { ready = gst_is_initialized() || gst_init_check(nullptr, nullptr, nullptr); });
    return ready;
}

bool haveElements(std::initializer_list<const char*> factories) {
    if (!ensureGstreamer()) return false;
    for (const char* name : factories) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory) return false;
        // The lookup returned a reference of its own.
        gst_object_unref(factory);
    }
    return true;
}

GstElement* makeElement(const char* factory, const char* name) {
    return gst_element_factory_make(factory, name);
}

}  // namespace kavelo::pipeline
