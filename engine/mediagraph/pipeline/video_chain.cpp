#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

#include "pipeline/chains.h"
#include "pipeline/jpeg_range.h"
#include "pipeline/mpeg4_encoder.h"
#include "pipeline/position_tap.h"

namespace kavelo::pipeline {
namespace {

// The compressor's output is stamped in output order at the constant rate,
// starting at its first input frame, in the segment of its input: the AVI
// keeps no times of its own, and an encoder with B-frames may move its
// segment or stamp its output in decode order, so the mux could clip frames.
struct Restamp {
    GstSegment segment;
    GstClockTime first = GST_CLOCK_TIME_NONE;
    GstClockTime frameNs = 0;
    guint64 count = 0;
};

GstPadProbeReturn onCompressorOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* restamp = static_cast<Restamp*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT &&
            restamp->segment.format == GST_FORMAT_TIME) {
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&restamp->segment);
            gst_event_unref(event);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    const GstClockTime first = restamp->first == GST_CLOCK_TIME_NONE ? 0 : restamp->first;
    GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = first + restamp->count * restamp->frameNs;
    GST_BUFFER_DURATION(buffer) = restamp->frameNs;
    ++restamp->count;
    return GST_PAD_PROBE_OK;
}

// MJPEG input frames are expanded to full range (see jpeg_range.h).
struct RangeTap {
    GstVideoInfo info;
    bool known = false;
};

GstPadProbeReturn onJpegInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<RangeTap*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            tap->known = gst_video_info_from_caps(&tap->info, caps);
        }
        return GST_PAD_PROBE_OK;
    }
    if (!tap->known) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &tap->info, buffer, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane)
        expandToFullRange(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane)),
                          GST_VIDEO_FRAME_COMP_WIDTH(&frame, plane),
                          GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane),
                          GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane), plane > 0);
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

// The picture lasts as long as the source: when the video's segment ends
// before the source's duration (the sound runs on), "Time Correct" gets a
// segment that ends there and repeats the last frame up to it, at most one
// second (its closing limit). A segment without an end is left alone, so no
// frame is ever cut: some containers (MPEG) only estimate their duration.
GstPadProbeReturn onRateInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const int64_t durationNs = *static_cast<int64_t*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT || durationNs <= 0) return GST_PAD_PROBE_OK;
    const GstSegment* given = nullptr;
    gst_event_parse_segment(event, &given);
    if (given->format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(given->stop))
        return GST_PAD_PROBE_OK;
    GstSegment segment;
    gst_segment_copy_into(given, &segment);
    segment.stop = GST_CLOCK_TIME_NONE;  // lets the source's end be mapped past the old one
    const guint64 end = gst_segment_position_from_stream_time(&segment, GST_FORMAT_TIME,
                                                              segment.time + guint64(durationNs));
    if (end == GST_CLOCK_TIME_NONE || end <= given->stop) return GST_PAD_PROBE_OK;
    segment.stop = end;
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&segment);
    gst_event_unref(event);
    return GST_PAD_PROBE_OK;
}

void addProbe(GstElement* element, const char* padName, GstPadProbeType type,
              GstPadProbeCallback callback, gpointer data, GDestroyNotify destroy) {
    GstPad* pad = gst_element_get_static_pad(element, padName);
    gst_pad_add_probe(pad, type, callback, data, destroy);
    gst_object_unref(pad);
}

void configureCompressor(GstElement* compressor, const TranscodeSettings& settings) {
    const SourceFacts& facts = settings.facts;
    if (settings.video == VideoCodec::Mjpeg) {
        g_object_set(compressor, "quality", 90, nullptr);
        return;
    }
    const double pixelsPerSecond = double(facts.width) * facts.height * facts.rate.value();
    g_object_set(compressor, "bitrate", gint64(std::llround(kDivxBitsPerPixel * pixelsPerSecond)),
                 "quantizer", compressorSettings().divxQuantizer, nullptr);
}

// Frames for the compressor: 4:2:0 at the AVI's constant rate.
GstCaps* compressorCaps(const SourceFacts& facts) {
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "framerate",
                               GST_TYPE_FRACTION, facts.rate.num, facts.rate.den, nullptr);
}

// tee -> leaky queue -> [convert -> scale to the window ->] "Video Renderer"
bool buildPreviewBranch(GstElement* bin, GstElement* tee, const PreviewTarget& target) {
    bool scaled = true;
    GstElement* sink = makePreviewSink(target, scaled);
    if (!sink) return false;
    gst_bin_add(GST_BIN(bin), sink);
    GstElement* queue = makeQueue(bin, "Preview Queue", true);
    if (!queue) return false;
    if (target.window == 0) return gst_element_link_many(tee, queue, sink, nullptr);
    GstElement* convert = addElement(bin, "videoconvert", "Preview Convert");
    GstElement* scale = addElement(bin, "videoscale", "Preview Scale");
    GstElement* size = addElement(bin, "capsfilter", "Preview Size");
    if (!convert || !scale || !size) return false;
    if (!scaled) {
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, target.width,
                                            "height", G_TYPE_INT, target.height, nullptr);
        g_object_set(size, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    return gst_element_link_many(tee, queue, convert, scale, size, sink, nullptr);
}

}  // namespace

GstElement* buildVideoChain(const TranscodeSettings& settings, TranscodePipeline* owner) {
    if (settings.video == VideoCodec::Mpeg4 && !registerMpeg4Encoder()) return nullptr;
    GstElement* bin = gst_bin_new("Video");
    GstElement* upright = addElement(bin, "videoconvert", "Rotate Convert");
    GstElement* rotate = addElement(bin, "videoflip", "Rotate");
    GstElement* tee = addElement(bin, "tee", "Infinite Pin Tee");
    GstElement* queue = makeQueue(bin, "Video Queue", false);
    GstElement* convert = addElement(bin, "videoconvert", "Color Space Convert");
    GstElement* timeCorrect = addElement(bin, "videorate", "Time Correct");
    GstElement* rate = addElement(bin, "capsfilter", "Frame Rate");
    GstElement* compressor = addElement(bin, compressorElement(settings.video), "Video Compress");
    GstElement* muxQueue = makeMuxQueue(bin);
    if (!muxQueue || !upright || !rotate || !tee || !queue || !convert || !timeCorrect || !rate ||
        !compressor || !buildPreviewBranch(bin, tee, settings.preview)) {
        gst_object_unref(bin);
        return nullptr;
    }
    // The picture as it is meant to be seen: the source's orientation tag
    // (a phone's display matrix) turns it, for the preview and the AVI alike.
    g_object_set(rotate, "video-direction", GST_VIDEO_ORIENTATION_AUTO, nullptr);
    g_object_set(timeCorrect, "skip-to-first", TRUE, nullptr);
    GstCaps* caps = compressorCaps(settings.facts);
    g_object_set(rate, "caps", caps, nullptr);
    gst_caps_unref(caps);
    configureCompressor(compressor, settings);
    if (!gst_element_link_many(upright, rotate, tee, queue, convert, timeCorrect, rate, compressor,
                               muxQueue, nullptr) ||
        !ghostPads(bin, upright, muxQueue)) {
        gst_object_unref(bin);
        return nullptr;
    }
    tapChainInput(tee, owner, TranscodePipeline::Stream::Video);
    const GstClockTime frameNs = gst_util_uint64_scale(GST_SECOND, guint64(settings.facts.rate.den),
                                                       guint64(settings.facts.rate.num));
    const auto dataFlow =
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
    addProbe(timeCorrect, "sink", GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onRateInput,
             new int64_t(settings.facts.durationNs),
             [](gpointer data) { delete static_cast<int64_t*>(data); });
    auto* restamp = new Restamp;
    gst_segment_init(&restamp->segment, GST_FORMAT_UNDEFINED);
    restamp->frameNs = frameNs;
    GstPad* compressorInput = gst_element_get_static_pad(compressor, "sink");
    tapPosition(compressorInput, [restamp](const GstSegment& segment, GstBuffer* buffer) {
        restamp->segment = segment;
        if (restamp->first == GST_CLOCK_TIME_NONE && GST_BUFFER_PTS_IS_VALID(buffer))
            restamp->first = GST_BUFFER_PTS(buffer);
    });
    gst_object_unref(compressorInput);
    addProbe(compressor, "src", dataFlow, onCompressorOutput, restamp,
             [](gpointer data) { delete static_cast<Restamp*>(data); });
    if (settings.video == VideoCodec::Mjpeg)
        addProbe(compressor, "sink", dataFlow, onJpegInput, new RangeTap,
                 [](gpointer data) { delete static_cast<RangeTap*>(data); });
    return bin;
}

}  // namespace kavelo::pipeline
