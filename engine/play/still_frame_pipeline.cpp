/*
 * Keeps a paused playbin and moves it from picture to picture, drawing whichever one its video
 * sink holds. A draw turns the requested time into a stream time, seeks and steps until the
 * picture covering it has prerolled, then fetches that picture as a sample. Each seek or step has
 * to settle before the sample is read, or the time read could belong to the previous picture.
 * Samples are mapped and given to the scaler directly where their format is listed, and otherwise
 * converted to BGRx first.
 */
#include "play/still_frame_pipeline.h"

#include <gst/gst.h>
#include <gst/video/video.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "AVILib/preview_x11.h"
#include "pipeline/pipeline_states.h"
#include "pipeline/sinks.h"

namespace morvane {
namespace {

using namespace kavelo::pipeline;

constexpr int64_t kStateWaitMs = 5000;
constexpr int kPlayVideoOnly = 1;  // playbin's "flags": video, no audio, no subtitles
// Bounds the stepping of one draw: at 25 frames per second, 600 steps cover 24 seconds.
constexpr int kMaxSteps = 600;

struct FormatPair {
    GstVideoFormat gst;
    AVPixelFormat av;
};

// Decoder formats handed to the scaler as they are; planes by component for
// the planar YUV ones, so that YV12 needs no entry of its own.
constexpr FormatPair kComponentFormats[] = {{GST_VIDEO_FORMAT_I420, AV_PIX_FMT_YUV420P},
                                            {GST_VIDEO_FORMAT_YV12, AV_PIX_FMT_YUV420P},
                                            {GST_VIDEO_FORMAT_Y42B, AV_PIX_FMT_YUV422P},
                                            {GST_VIDEO_FORMAT_Y444, AV_PIX_FMT_YUV444P},
                                            {GST_VIDEO_FORMAT_Y41B, AV_PIX_FMT_YUV411P}};
// Packed and semi-planar formats go by memory plane, because their components share planes: NV12
// has three components but only two planes.
constexpr FormatPair kPlaneFormats[] = {
    {GST_VIDEO_FORMAT_NV12, AV_PIX_FMT_NV12},    {GST_VIDEO_FORMAT_NV21, AV_PIX_FMT_NV21},
    {GST_VIDEO_FORMAT_YUY2, AV_PIX_FMT_YUYV422}, {GST_VIDEO_FORMAT_UYVY, AV_PIX_FMT_UYVY422},
    {GST_VIDEO_FORMAT_BGRx, AV_PIX_FMT_BGR0},    {GST_VIDEO_FORMAT_BGRA, AV_PIX_FMT_BGRA},
    {GST_VIDEO_FORMAT_RGBx, AV_PIX_FMT_RGB0},    {GST_VIDEO_FORMAT_RGBA, AV_PIX_FMT_RGBA},
    {GST_VIDEO_FORMAT_RGB, AV_PIX_FMT_RGB24},    {GST_VIDEO_FORMAT_BGR, AV_PIX_FMT_BGR24},
    {GST_VIDEO_FORMAT_GRAY8, AV_PIX_FMT_GRAY8}};

// Picks the matrix for turning YUV into RGB; an unknown or unlisted one falls back to BT.601.
int colourSpaceOf(const GstVideoInfo& info) {
    switch (info.colorimetry.matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT709:
            return SWS_CS_ITU709;
        case GST_VIDEO_COLOR_MATRIX_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case GST_VIDEO_COLOR_MATRIX_BT2020:
            return SWS_CS_BT2020;
        case GST_VIDEO_COLOR_MATRIX_FCC:
            return SWS_CS_FCC;
        default:
            return SWS_CS_ITU601;
    }
}

// The mapped frame as the scaler's picture; false for a format it is not given.
bool pictureOf(GstVideoFrame& frame, PictureView* picture) {
    const GstVideoInfo& info = frame.info;
    *picture = {AV_PIX_FMT_NONE,
                {},
                {},
                GST_VIDEO_INFO_WIDTH(&info),
                GST_VIDEO_INFO_HEIGHT(&info),
                colourSpaceOf(info),
                info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255};
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    for (const FormatPair& f : kComponentFormats) {
        if (f.gst != format) continue;
        picture->pixelFormat = f.av;
        // Components come in the order Y, U, V wherever they lie in memory. YV12 stores V before
        // U, so going by plane would swap the two colours.
        for (int c = 0; c < 3; ++c) {
            picture->planes[c] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
            picture->strides[c] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
        }
        return true;
    }
    for (const FormatPair& f : kPlaneFormats) {
        if (f.gst != format) continue;
        picture->pixelFormat = f.av;
        for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
            picture->planes[p] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
            picture->strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
        }
        return true;
    }
    return false;
}

// Draws the sample's picture; false when its format needs a conversion first.
bool drawSample(unsigned long window, GstSample* sample) {
    GstVideoInfo info;
    GstVideoFrame frame;
    // The caps must parse before the buffer can be mapped with them. Only a mapped frame reaches
    // the unmap below, which must come after drawing because the picture merely points into the
    // frame.
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return false;
    PictureView picture;
    const bool known = pictureOf(frame, &picture);
    if (known) drawPicture(window, picture);
    gst_video_frame_unmap(&frame);
    return known;
}

}  // namespace

bool StillFramePipeline::open(const char* uri) {
    close();
    playbin_ = gst_element_factory_make("playbin", "stillframes");
    if (!playbin_) return false;
    // A new element carries a floating reference; sinking it makes this object an owner, whose
    // reference lasts until close().
    gst_object_ref_sink(playbin_);
    GstElement* videoSink = makeDiscardingSink(nullptr, false);
    if (!videoSink) {
        close();
        return false;
    }
    g_object_set(playbin_, "uri", uri, "flags", kPlayVideoOnly, "video-sink", videoSink, nullptr);
    keepEndsOnly(playbin_);
    if (pauseAndPreroll(playbin_, kStateWaitMs) != Preroll::Done) {
        close();
        return false;
    }
    // Streams need not start at zero, so draw() counts its times from here. An unreadable time,
    // -1, becomes 0.
    firstFrame_ = std::max<int64_t>(shownTime(), 0);
    return true;
}

void StillFramePipeline::close() {
    releasePipeline(playbin_);
    playbin_ = nullptr;
}

bool StillFramePipeline::settled() {
    return waitForPreroll(playbin_, kStateWaitMs) == Preroll::Done;
}

bool StillFramePipeline::seekTo(int64_t streamTime) {
    // The flush drops what is already queued, so the paused sink prerolls again with a picture
    // from the new position. Accurate asks for the exact time instead of the nearest key frame.
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    return gst_element_seek_simple(playbin_, GST_FORMAT_TIME, flags, streamTime) && settled();
}

// Advances by one buffer at normal rate, flushing the sink so that the next picture prerolls while
// the pipeline stays paused. False when the event is refused or no picture arrives in time.
bool StillFramePipeline::step() {
    return gst_element_send_event(playbin_,
                                  gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE)) &&
           settled();
}

int64_t StillFramePipeline::shownTime() const {
    // The property hands over a reference, released below. The buffer's time stamp is mapped
    // through the segment because raw stamps may have an offset; a stamp outside the segment has
    // no stream time and leaves -1.
    GstSample* sample = nullptr;
    g_object_get(playbin_, "sample", &sample, nullptr);
    if (!sample) return -1;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstSegment* segment = gst_sample_get_segment(sample);
    int64_t time = -1;
    if (buffer && segment && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const guint64 t =
            gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (t != GST_CLOCK_TIME_NONE) time = int64_t(t);
    }
    gst_sample_unref(sample);
    return time;
}

// Shows the picture whose display time covers target: a seek that lands at or
// before it (further back each time it lands later or nowhere), then steps forward.
bool StillFramePipeline::reach(int64_t target, int64_t period) {
    int64_t shown = -1;
    // The distance back runs 0, 1, 2, 4, 8 seconds and so on. For a target of 10 s the seeks go to
    // 10, 9, 8, 6, 2 and finally 0, stopping at the first that shows a picture no later than the
    // target.
    for (int64_t back = 0;; back = back ? back * 2 : int64_t(GST_SECOND)) {
        const int64_t at = std::max<int64_t>(target - back, 0);
        shown = seekTo(at) ? shownTime() : -1;
        if (shown >= 0 && shown <= target) break;
        // Nothing lies before the start, so a picture later than the target is accepted here; only
        // having no picture at all fails.
        if (at == 0) {
            if (shown < 0) return false;
            break;
        }
    }
    // Steps while the target lies beyond the shown picture's display time. With a period of 40 ms
    // and a target of 100 ms, 0 steps to 40 and 80, then stops because 80 + 40 exceeds 100.
    for (int i = 0; i < kMaxSteps && shown + period <= target; ++i) {
        const int64_t before = shown;
        if (!step() || (shown = shownTime()) <= before) break;  // the end of the stream
    }
    return true;
}

bool StillFramePipeline::draw(unsigned long window, int64_t time, int64_t period) {
    if (!playbin_ || time < 0 || period <= 0 || !reach(firstFrame_ + time, period)) return false;
    GstSample* sample = nullptr;
    g_object_get(playbin_, "sample", &sample, nullptr);
    if (!sample) return false;
    const bool drawn = drawSample(window, sample);
    gst_sample_unref(sample);
    if (drawn) return true;
    // Reached when the picture could not be drawn as decoded. BGRx is among the plane formats
    // above, so the converted sample is one that pictureOf() accepts.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    GstSample* converted = nullptr;
    g_signal_emit_by_name(playbin_, "convert-sample", caps, &converted);
    gst_caps_unref(caps);
    if (!converted) return false;
    drawSample(window, converted);
    gst_sample_unref(converted);
    return true;
}

}  // namespace morvane
