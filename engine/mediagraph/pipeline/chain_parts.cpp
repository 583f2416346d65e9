#include <gst/gst.h>

#include "pipeline/chains.h"
#include "pipeline/gst_runtime.h"
#include "pipeline/position_tap.h"

namespace kavelo::pipeline {

GstElement* addElement(GstElement* bin, const char* factory, const char* name) {
    GstElement* element = makeElement(factory, name);
    if (element) gst_bin_add(GST_BIN(bin), element);
    return element;
}

bool ghostPads(GstElement* bin, GstElement* first, GstElement* last) {
    GstPad* sink = gst_element_get_static_pad(first, "sink");
    GstPad* src = gst_element_get_static_pad(last, "src");
    const bool ok = sink && src && gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink)) &&
                    gst_element_add_pad(bin, gst_ghost_pad_new("src", src));
    if (sink) gst_object_unref(sink);
    if (src) gst_object_unref(src);
    return ok;
}

namespace {

// Serialized queries (allocation, drain) are answered at the entry of a side
// branch: its sink waits in preroll until the File Writer has prerolled, so a
// query waiting behind it would hold up the tee, and with it the mux.
GstPadProbeReturn answerSerializedQuery(GstPad*, GstPadProbeInfo* info, gpointer) {
    return GST_QUERY_IS_SERIALIZED(GST_PAD_PROBE_INFO_QUERY(info)) ? GST_PAD_PROBE_HANDLED
                                                                   : GST_PAD_PROBE_OK;
}

}  // namespace

// Progress comes from the stream time of the decoded frames entering the chain,
// counted from the start of the segment: stream times of some containers (MPEG)
// start at their first time stamp.
void tapChainInput(GstElement* element, TranscodePipeline* owner,
                   TranscodePipeline::Stream stream) {
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    tapPosition(pad, [owner, stream](const GstSegment& segment, GstBuffer* buffer) {
        const int64_t time = bufferStreamTime(segment, buffer, false);
        if (time >= 0) owner->notePosition(stream, time - int64_t(segment.time));
    });
    gst_object_unref(pad);
}

// A side branch's queue is leaky: it drops old data instead of holding up the
// tee (the preview must never slow the conversion).
GstElement* makeQueue(GstElement* bin, const char* name, bool leaky) {
    GstElement* queue = addElement(bin, "queue", name);
    if (!queue || !leaky) return queue;
    g_object_set(queue, "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    GstPad* sink = gst_element_get_static_pad(queue, "sink");
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, answerSerializedQuery, nullptr,
                      nullptr);
    gst_object_unref(sink);
    return queue;
}

// The mux takes a stream's data only when the other has some too, while a
// source with large pictures (1080p grain) may hold its sound a second or more
// behind them in the file: with only the raw frames' queue in between, the
// demuxer could never reach the sound and the pipeline stood still. Up to 10 s
// of compressed data wait here instead.
GstElement* makeMuxQueue(GstElement* bin) {
    GstElement* queue = addElement(bin, "queue", "Mux Queue");
    if (queue)
        g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     guint64(10 * GST_SECOND), nullptr);
    return queue;
}

}  // namespace kavelo::pipeline
