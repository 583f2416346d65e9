#include "play/still_frame_pipeline.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include "AVILib/preview_x11.h"

namespace morvane {
namespace {

constexpr GstClockTime kStateWait = 5 * GST_SECOND;
constexpr int kPlayVideoOnly = 1;  // playbin's "flags": video, no audio, no subtitles

GstElement* quietSink() {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) g_object_set(sink, "sync", FALSE, nullptr);
    return sink;
}

void drawSample(unsigned long window, GstSample* sample) {
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return;
    const FrameView view{static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                         GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), GST_VIDEO_FRAME_WIDTH(&frame),
                         GST_VIDEO_FRAME_HEIGHT(&frame)};
    drawFrame(window, view, FrameScaling::kSmooth);
    gst_video_frame_unmap(&frame);
}

}  // namespace

bool StillFramePipeline::open(const char* uri) {
    close();
    playbin_ = gst_element_factory_make("playbin", "stillframes");
    if (!playbin_) return false;
    gst_object_ref_sink(playbin_);
    GstElement* videoSink = quietSink();
    if (!videoSink) {
        close();
        return false;
    }
    g_object_set(playbin_, "uri", uri, "flags", kPlayVideoOnly, "video-sink", videoSink, nullptr);
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        !waitForPreroll()) {
        close();
        return false;
    }
    return true;
}

void StillFramePipeline::close() {
    if (!playbin_) return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(playbin_);
    playbin_ = nullptr;
}

bool StillFramePipeline::waitForPreroll() {
    GstState state = GST_STATE_NULL;
    return gst_element_get_state(playbin_, &state, nullptr, kStateWait) ==
               GST_STATE_CHANGE_SUCCESS &&
           state == GST_STATE_PAUSED;
}

bool StillFramePipeline::draw(unsigned long window, int64_t time) {
    if (!playbin_ || time < 0) return false;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(playbin_, GST_FORMAT_TIME, flags, time) || !waitForPreroll())
        return false;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(playbin_, "convert-sample", caps, &sample);
    gst_caps_unref(caps);
    if (!sample) return false;
    drawSample(window, sample);
    gst_sample_unref(sample);
    return true;
}

}  // namespace morvane
