/*
 * Decodes a video file through a GStreamer pipeline and hands out its pictures as bottom-up rows
 * of 4-byte pixels. open builds the pipeline, links the decoder's pads as they appear and waits
 * for the first picture, whose size and rate become the reader's. After that readNext pulls one
 * sample per call and keeps it in current_, from which copyCurrent can repeat it. A failed open
 * ends in close, which leaves the reader empty and ready for another open.
 */
#include "AVILib/StreamFallbackReader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

#include "pipeline/gst_runtime.h"
#include "pipeline/pipeline_states.h"
#include "pipeline/sinks.h"

namespace morvane {
namespace {

using namespace kavelo::pipeline;

constexpr GstClockTime kWait = 500 * GST_MSECOND;
constexpr int kWaits = 5;
constexpr int64_t kPrerollWaitMs = 10000;

// Audio pads of the decoder are ended in a fakesink; the first video pad goes
// to the converter.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    GstElement* pipeline = GST_ELEMENT(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A pad may not have negotiated its caps yet; the query then gives what it could carry, which
    // is enough to tell video from the rest.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const char* name = caps && gst_caps_get_size(caps) > 0
                           ? gst_structure_get_name(gst_caps_get_structure(caps, 0))
                           : "";
    // Tested before the caps are released, since the name is a string inside them.
    bool video = g_str_has_prefix(name, "video/");
    if (caps) gst_caps_unref(caps);
    if (video) {
        GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline), "videoconvert");
        GstPad* sinkPad = gst_element_get_static_pad(convert, "sink");
        // A further video pad finds the converter taken and stays unlinked.
        if (!gst_pad_is_linked(sinkPad)) gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
        gst_object_unref(convert);
        return;
    }
    GstElement* discard = makeDiscardingSink(nullptr, false);
    if (!discard) return;
    // A sink added while the pipeline is pausing would otherwise have to preroll too, and could
    // hold up the state change.
    g_object_set(discard, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), discard);
    // An element added to a running bin stays in its own state until told to follow, and would not
    // accept data.
    gst_element_sync_state_with_parent(discard);
    GstPad* sinkPad = gst_element_get_static_pad(discard, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// Copies the part that both the sample and the caller's buffer can hold. If the caps cannot be
// read or the frame cannot be mapped, the buffer stays as it was.
void copyFlipped(GstSample* sample, uint8_t* buffer, int32_t rowBytes, int32_t height) {
    GstBuffer* gstBuffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, gstBuffer, GST_MAP_READ))
        return;
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    // The stride can exceed width x 4 because of padding, so rows are stepped by it and not by the
    // picture width.
    const int pitch = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const int rows = std::min<int>(height, GST_VIDEO_FRAME_HEIGHT(&frame));
    const size_t bytes =
        std::min<size_t>(size_t(rowBytes), size_t(GST_VIDEO_FRAME_WIDTH(&frame)) * 4);
    // For a height of 480, row 0 of the surface goes to buffer row 479 and row 479 to buffer row
    // 0.
    for (int y = 0; y < rows; ++y)  // the surface is top-down, the buffer bottom-up
        std::memcpy(buffer + size_t(height - 1 - y) * size_t(rowBytes),
                    pixels + size_t(y) * size_t(pitch), bytes);
    gst_video_frame_unmap(&frame);
}

}  // namespace

bool StreamFallbackReader::open(const char* fileName) {
    close();
    if (!ensureGstreamer()) return false;
    gchar* uri = gst_filename_to_uri(fileName, nullptr);
    if (!uri) return false;
    pipeline_ = gst_pipeline_new("fallback");
    GstElement* decode = gst_element_factory_make("uridecodebin", "uridecodebin");
    GstElement* convert = gst_element_factory_make("videoconvert", "videoconvert");
    sink_ = gst_element_factory_make("appsink", "appsink");
    if (!pipeline_ || !decode || !convert || !sink_) {
        // The elements are not in the pipeline yet, so they are released one by one. sink_ is then
        // cleared so that close does not release it again.
        for (GstElement* e : {decode, convert, sink_})
            if (e) gst_object_unref(e);
        sink_ = nullptr;
        g_free(uri);
        close();
        return false;
    }
    g_object_set(decode, "uri", uri, nullptr);
    g_free(uri);
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    // Without sync, pictures come as fast as they are decoded. With drop off, a full queue of two
    // makes the pipeline wait, so no picture is lost to a slow caller.
    g_object_set(sink_, "caps", caps, "sync", FALSE, "max-buffers", 2u, "drop", FALSE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline_), decode, convert, sink_, nullptr);
    // The bin took over the first reference; this one belongs to sink_ and is given back in close.
    gst_object_ref(sink_);
    if (!gst_element_link(convert, sink_)) {
        close();
        return false;
    }
    // The decoder creates its pads only once it has looked into the file, so the handler must be
    // in place before preroll.
    g_signal_connect(decode, "pad-added", G_CALLBACK(onPadAdded), pipeline_);
    keepEndsOnly(pipeline_);
    if (!preroll()) {
        close();
        return false;
    }
    framesRead_ = 0;
    return true;
}

// Pauses the pipeline until the first picture is there and takes its size and rate.
bool StreamFallbackReader::preroll() {
    if (pauseAndPreroll(pipeline_, kPrerollWaitMs) != Preroll::Done) return false;
    // Looking at the preroll sample does not use it up: appsink delivers the same picture again as
    // the first sample in the playing state, so readNext starts at frame 0.
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), kWait);
    if (!sample) return false;
    GstVideoInfo info;
    bool ok = gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
    gst_sample_unref(sample);
    if (!ok || info.width <= 0 || info.height <= 0) return false;
    width_ = info.width;
    height_ = info.height;
    // A zero denominator means no known rate; the rate is then 0 and no frame count is estimated.
    framesPerSecond_ = info.fps_d > 0 ? double(info.fps_n) / info.fps_d : 0;
    gint64 duration = 0;
    // The duration is in nanoseconds, and 0.5 rounds to the nearest frame: 10 s at 25 frames per
    // second gives 250. Without a duration frameCount_ stays 0.
    if (framesPerSecond_ > 0 && gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration))
        frameCount_ = int64_t(double(duration) / GST_SECOND * framesPerSecond_ + 0.5);
    return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void StreamFallbackReader::close() {
    if (current_) gst_sample_unref(current_);
    current_ = nullptr;
    releasePipeline(pipeline_);
    if (sink_) gst_object_unref(sink_);
    pipeline_ = sink_ = nullptr;
    width_ = height_ = 0;
    frameCount_ = framesRead_ = 0;
}

bool StreamFallbackReader::readNext(uint8_t* buffer, int32_t rowBytes) {
    if (!sink_) return false;
    ++framesRead_;
    GstSample* sample = nullptr;
    // Waits at most 5 x 500 ms = 2.5 s for a slow decoder, but stops at once at the end of the
    // stream.
    for (int i = 0; i < kWaits && !sample; ++i) {
        sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), kWait);
        if (!sample && gst_app_sink_is_eos(GST_APP_SINK(sink_))) break;
    }
    // The previous picture is still held here, so copyCurrent keeps working after a failed read.
    if (!sample) return false;
    if (current_) gst_sample_unref(current_);
    current_ = sample;
    copyFlipped(current_, buffer, rowBytes, height_);
    return true;
}

bool StreamFallbackReader::copyCurrent(uint8_t* buffer, int32_t rowBytes) const {
    if (!current_) return false;
    copyFlipped(current_, buffer, rowBytes, height_);
    return true;
}

}  // namespace morvane
