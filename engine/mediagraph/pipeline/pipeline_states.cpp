/*
 * Takes a pipeline to PAUSED, waits there for preroll while watching a stop flag and a time limit,
 * and shuts it down again. keepEndsOnly thins the bus to end-of-stream and errors, so messages
 * nobody reads do not pile up.
 */
#include "pipeline/pipeline_states.h"

#include <gst/gst.h>

#include <algorithm>

namespace kavelo::pipeline {
namespace {

constexpr int64_t kWaitSliceMs = 100;

// Runs on whichever thread posts the message, before it is queued.
GstBusSyncReply keepEnds(GstBus*, GstMessage* message, gpointer) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) return GST_BUS_PASS;
    gst_message_unref(message);  // a dropped message is the handler's to release
    return GST_BUS_DROP;
}

}  // namespace

void keepEndsOnly(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, keepEnds, nullptr, nullptr);
    gst_object_unref(bus);
}

Preroll waitForPreroll(GstElement* pipeline, int64_t timeoutMs, const std::atomic<bool>* stop) {
    for (int64_t waited = 0;; waited += kWaitSliceMs) {
        if (stop && stop->load()) return Preroll::Stopped;
        // With a limit of 250 ms the waits are 100, 100 and 50 ms, then one check without waiting
        // before TimedOut. A limit of 0 gives just that single check.
        const int64_t slice = std::min(kWaitSliceMs, timeoutMs - waited);
        switch (gst_element_get_state(pipeline, nullptr, nullptr,
                                      GstClockTime(std::max<int64_t>(slice, 0)) * GST_MSECOND)) {
            case GST_STATE_CHANGE_SUCCESS:
                return Preroll::Done;
            case GST_STATE_CHANGE_ASYNC:
                break;
            // This includes NO_PREROLL, which live sources return.
            default:
                return Preroll::Failed;
        }
        if (slice <= 0) return Preroll::TimedOut;
    }
}

Preroll pauseAndPreroll(GstElement* pipeline, int64_t timeoutMs, const std::atomic<bool>* stop) {
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return Preroll::Failed;
    return waitForPreroll(pipeline, timeoutMs, stop);
}

void releasePipeline(GstElement* pipeline) {
    if (!pipeline) return;
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

}  // namespace kavelo::pipeline
