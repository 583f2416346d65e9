/*
 * Keeps a running copy of the latest segment on a tapped pad and hands it to a callback with each
 * buffer, so that buffer timestamps can be turned into stream time. bufferStreamTime does that
 * conversion, and endedEarly compares the time reached with the stated duration. The state belongs
 * to the probe and is deleted along with it.
 */
#include "pipeline/position_tap.h"

#include <gst/gst.h>

#include <algorithm>

namespace kavelo::pipeline {
namespace {

struct PositionTap {
    GstSegment segment;
    BufferInSegment onBuffer;
};

GstPadProbeReturn onData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<PositionTap*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT)
            gst_event_copy_segment(event, &tap->segment);
        return GST_PAD_PROBE_OK;
    }
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) tap->onBuffer(tap->segment, buffer);
    return GST_PAD_PROBE_OK;
}

}  // namespace

void tapPosition(GstPad* pad, BufferInSegment onBuffer) {
    auto* tap = new PositionTap{{}, std::move(onBuffer)};
    // Until a SEGMENT event overwrites it, the undefined format makes bufferStreamTime answer -1.
    gst_segment_init(&tap->segment, GST_FORMAT_UNDEFINED);
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onData, tap, [](gpointer data) { delete static_cast<PositionTap*>(data); });
}

int64_t bufferStreamTime(const GstSegment& segment, GstBuffer* buffer, bool end) {
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || segment.format != GST_FORMAT_TIME) return -1;
    GstClockTime time = GST_BUFFER_PTS(buffer);
    if (end && GST_BUFFER_DURATION_IS_VALID(buffer)) time += GST_BUFFER_DURATION(buffer);
    // A time outside the segment's start and stop gives GST_CLOCK_TIME_NONE, turned into -1 below.
    const guint64 streamTime = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, time);
    return streamTime == GST_CLOCK_TIME_NONE ? -1 : int64_t(streamTime);
}

bool endedEarly(int64_t reachedNs, int64_t durationNs) {
    if (durationNs <= 0) return false;
    // At 10 s, 2 % is 0.2 s, so the slack is 0.5 s and an end before 9.5 s is early; at 100 s it
    // is 2 s.
    const int64_t slack = std::max<int64_t>(GST_SECOND / 2, durationNs / 50);
    return reachedNs < durationNs - slack;
}

}  // namespace kavelo::pipeline
