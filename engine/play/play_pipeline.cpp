/*
 * Plays one file through a GStreamer playbin and hides its states, seeks and bus messages behind
 * simple calls. open builds the sinks, prerolls paused and reads the stream counts and picture
 * size, which stay fixed until close. While data flows, taps on the sinks raise reachedNs_, and
 * takeEnd compares it with the duration to tell a cut-off file from a finished one. The seek and
 * redraw paths rely on the pipeline having been prerolled by open.
 */
#include "play/play_pipeline.h"

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <climits>

#include "pipeline/gst_runtime.h"
#include "pipeline/pipeline_states.h"
#include "pipeline/position_tap.h"
#include "pipeline/sinks.h"

namespace morvane {
namespace {

using namespace kavelo::pipeline;

constexpr int64_t kPrerollWaitMs = 10000;
constexpr int64_t kSeekWaitMs = 5000;
constexpr int32_t kFailed = int32_t(0x80004005u);  // the platform's "unspecified failure"

// Raises the value but never lowers it. When another thread changes it in between, the exchange
// loads the newer value into seen and the loop tests again.
void raiseTo(std::atomic<int64_t>& value, int64_t to) {
    int64_t seen = value.load();
    while (to > seen && !value.compare_exchange_weak(seen, to)) {
    }
}

// Counts the playbins still alive. It falls on GObject's own notice and not in close(), so a
// reference leaked elsewhere shows up as a count that stays above 0.
std::atomic<int> g_unreleasedPipelines{0};

void onPipelineFinalised(gpointer, GObject*) { --g_unreleasedPipelines; }

}  // namespace

bool PlayPipeline::open(const char* path, unsigned long videoWindow) {
    // Drops the previous file first, so one object never holds two pipelines.
    close();
    if (!ensureGstreamer()) return false;
    gchar* uri = gst_filename_to_uri(path, nullptr);
    playbin_ = uri ? gst_element_factory_make("playbin", "playbin") : nullptr;
    // Also reached when the path could not be turned into a URI; g_free accepts the null pointer.
    if (!playbin_) {
        g_free(uri);
        return false;
    }
    ++g_unreleasedPipelines;
    g_object_weak_ref(G_OBJECT(playbin_), onPipelineFinalised, nullptr);
    GstElement* video = videoWindow ? makeScaledWindowSink(videoWindow, &scaleCaps_) : nullptr;
    // Without a window, or when the window sink cannot be made, the pictures go to a sink that
    // discards them.
    if (!video) video = makeDiscardingSink("videosink", true);
    GstElement* audio = makeAudioSink();
    g_object_set(playbin_, "uri", uri, nullptr);
    g_free(uri);
    // Cleared before the taps are set, so that the reach of the previous file does not count for
    // this one.
    reachedNs_ = 0;
    // The taps and sinks go in before the preroll, so the first buffers are already seen and land
    // in the right place.
    for (GstElement* sink : {video, audio}) watchReach(sink);
    if (video) g_object_set(playbin_, "video-sink", video, nullptr);
    if (audio) g_object_set(playbin_, "audio-sink", audio, nullptr);
    keepEndsOnly(playbin_);
    if (pauseAndPreroll(playbin_, kPrerollWaitMs) != Preroll::Done) {
        close();
        return false;
    }
    readStreams();
    if (!hasVideo() && !hasAudio()) {
        close();
        return false;
    }
    // Kept as the answer for later moments when the pipeline cannot tell its duration.
    openedDurationMs_ = durationMs();
    return true;
}

// Notes how far the file's data has come, to tell a cut-off file from a whole one.
void PlayPipeline::watchReach(GstElement* sink) {
    GstPad* pad = sink ? gst_element_get_static_pad(sink, "sink") : nullptr;
    if (!pad) return;
    // The tap holds the address of this object's member, so the object must outlive the playbin
    // and must not move while it is open.
    std::atomic<int64_t>* reached = &reachedNs_;
    tapPosition(pad, [reached](const GstSegment& segment, GstBuffer* buffer) {
        const int64_t end = bufferStreamTime(segment, buffer, true);
        // A negative result gives no usable time and is skipped.
        if (end >= 0) raiseTo(*reached, end);
    });
    gst_object_unref(pad);
}

void PlayPipeline::readStreams() {
    gint video = 0, audio = 0;
    g_object_get(playbin_, "n-video", &video, "n-audio", &audio, nullptr);
    videoStreams_ = video;
    audioStreams_ = audio;
    GstPad* pad = nullptr;
    // The signal hands over a reference to the pad, which is released at the end of this function.
    if (video > 0) g_signal_emit_by_name(playbin_, "get-video-pad", 0, &pad);
    if (!pad) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo info;
    // Without readable caps videoSize_ stays 0 x 0, although hasVideo may still be true.
    if (caps && gst_video_info_from_caps(&info, caps)) videoSize_ = {info.width, info.height};
    if (caps) gst_caps_unref(caps);
    gst_object_unref(pad);
}

void PlayPipeline::close() {
    // This reference is the object's own, apart from the one the pipeline holds, so it is given
    // back separately.
    if (scaleCaps_) gst_object_unref(scaleCaps_);
    scaleCaps_ = nullptr;
    releasePipeline(playbin_);
    playbin_ = nullptr;
    // open also calls this before it starts and when it fails, so the fields return to their empty
    // values each time.
    videoStreams_ = audioStreams_ = 0;
    videoSize_ = {};
    openedDurationMs_ = 0;
}

int32_t PlayPipeline::play() {
    if (!playbin_) return 0;
    switch (gst_element_set_state(playbin_, GST_STATE_PLAYING)) {
        case GST_STATE_CHANGE_FAILURE:
            return kFailed;
        // The state change goes on in GStreamer's own threads; the caller does not wait for it.
        case GST_STATE_CHANGE_ASYNC:
            return 1;
        default:
            return 0;
    }
}

bool PlayPipeline::pause() {
    return playbin_ &&
           gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

void PlayPipeline::rewindPaused() {
    if (!pause()) return;
    // The seek comes only once the pause has settled or the wait has run out, as the pipeline may
    // still be changing state after pause() returns.
    waitForPreroll(playbin_, kSeekWaitMs);
    seek(0, true);
}

void PlayPipeline::halt() {
    // READY stops the data flow but keeps the playbin, which close() still has to release.
    if (playbin_) gst_element_set_state(playbin_, GST_STATE_READY);
}

void PlayPipeline::redraw() {
    GstState state = GST_STATE_NULL;
    if (!playbin_ ||
        gst_element_get_state(playbin_, &state, nullptr, 0) == GST_STATE_CHANGE_FAILURE)
        return;
    // A paused sink gets no new picture by itself. The flushing seek to the same place sends one
    // through the scaler at its new size; while playing, the next picture does that anyway.
    if (state == GST_STATE_PAUSED) seek(positionMs(), true);
}

// A target past the end goes to the end. The data up to the target counts as
// reached, so a seek towards the end is not taken for a cut-off file.
bool PlayPipeline::seek(int64_t milliseconds, bool wait) {
    if (!playbin_) return false;
    const int64_t duration = durationMs();
    const int64_t target =
        std::clamp<int64_t>(milliseconds, 0, duration > 0 ? duration : INT64_MAX);
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const bool ok =
        gst_element_seek_simple(playbin_, GST_FORMAT_TIME, flags, target * int64_t(GST_MSECOND));
    if (!ok) return false;
    // Raised only after the seek was accepted, so a refused one does not hide a cut-off file.
    raiseTo(reachedNs_, target * int64_t(GST_MSECOND));
    if (wait) waitForPreroll(playbin_, kSeekWaitMs);
    return true;
}

int64_t PlayPipeline::positionMs() const {
    gint64 position = 0;
    if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position)) return 0;
    return std::max<gint64>(position, 0) / GST_MSECOND;
}

int64_t PlayPipeline::durationMs() const {
    gint64 duration = 0;
    // Falls back to the duration noted at opening, which is 0 while open is still running or after
    // close.
    if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &duration) ||
        duration <= 0)
        return openedDurationMs_;
    return duration / GST_MSECOND;
}

void PlayPipeline::setVolume(double linear) {
    if (playbin_)
        gst_stream_volume_set_volume(GST_STREAM_VOLUME(playbin_), GST_STREAM_VOLUME_FORMAT_LINEAR,
                                     linear);
}

double PlayPipeline::volume() const {
    if (!playbin_) return 1.0;
    return gst_stream_volume_get_volume(GST_STREAM_VOLUME(playbin_),
                                        GST_STREAM_VOLUME_FORMAT_LINEAR);
}

void PlayPipeline::setOutputSize(WindowSize size) {
    // There is no scaler to set when the pictures are discarded, and caps with an empty size could
    // not be met.
    if (!scaleCaps_ || size.width <= 0 || size.height <= 0) return;
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size.width, "height", G_TYPE_INT,
                            size.height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(scaleCaps_, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

int PlayPipeline::unreleased() { return g_unreleasedPipelines; }

PlaybackEnd PlayPipeline::takeEnd() {
    if (!playbin_) return PlaybackEnd::None;
    GstBus* bus = gst_element_get_bus(playbin_);
    PlaybackEnd end = PlaybackEnd::None;
    // Empties the bus of all end and error messages at once. An error wins whichever came first,
    // so an end message beside it is not taken for a complete playback.
    while (GstMessage* message =
               gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) end = PlaybackEnd::Error;
        if (end == PlaybackEnd::None) end = PlaybackEnd::Complete;
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // An end of stream that came well before the duration means missing data, so it is reported as
    // a failure.
    if (end == PlaybackEnd::Complete && endedEarly(reachedNs_, durationMs() * int64_t(GST_MSECOND)))
        end = PlaybackEnd::Error;
    return end;
}

}  // namespace morvane
