#include <gst/gst.h>

#include "pipeline/chains.h"
#include "pipeline/gst_runtime.h"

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

// Progress comes from the stream time of the decoded frames entering the chain,
// counted from the start of the segment.
struct PositionTap {
    TranscodePipeline* owner;
    TranscodePipeline::Stream stream;
    GstSegment segment;
};

GstPadProbeReturn onChainInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<PositionTap*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            gst_segment_copy_into(segment, &tap->segment);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (GST_BUFFER_PTS_IS_VALID(buffer) && tap->segment.format == GST_FORMAT_TIME) {
        const guint64 time =
            gst_segment_to_stream_time(&tap->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        // Stream times of some containers (MPEG) start at their first time stamp.
        if (time != GST_CLOCK_TIME_NONE)
            tap->owner->notePosition(tap->stream, int64_t(time - tap->segment.time));
    }
    return GST_PAD_PROBE_OK;
}

// Serialized queries (allocation, drain) are answered at the entry of a side
// branch: its sink waits in preroll until the File Writer has prerolled, so a
// query waiting behind it would hold up the tee, and with it the mux.
GstPadProbeReturn answerSerializedQuery(GstPad*, GstPadProbeInfo* info, gpointer) {
    return GST_QUERY_IS_SERIALIZED(GST_PAD_PROBE_INFO_QUERY(info)) ? GST_PAD_PROBE_HANDLED
                                                                   : GST_PAD_PROBE_OK;
}

}  // namespace

void tapPosition(GstElement* element, TranscodePipeline* owner, TranscodePipeline::Stream stream) {
    auto* tap = new PositionTap{owner, stream, {}};
    gst_segment_init(&tap->segment, GST_FORMAT_UNDEFINED);
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onChainInput, tap, [](gpointer data) { delete static_cast<PositionTap*>(data); });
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
