/*
 * Learns what a source holds by decoding it into discarding sinks and reading the negotiated caps
 * on the first video and audio sink pads. If the video caps carry no usable rate, the pipeline
 * goes on to PLAYING and the rate is estimated from frame timestamps. Decoder threads fill
 * ProbeState under its lock while the probing thread reads it. That state lives on probeSource's
 * stack, so the pipeline has to be torn down before it. The caller gets facts with an Ok result
 * and blank ones otherwise.
 */
#include "pipeline/source_probe.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "pipeline/gst_runtime.h"
#include "pipeline/pipeline_states.h"
#include "pipeline/sinks.h"

namespace kavelo::pipeline {
namespace {

// Length of one bus wait, and so about how long a stop request can go unnoticed while a rate is
// measured.
constexpr GstClockTime kWait = 100 * GST_MSECOND;
constexpr int64_t kPrerollWaitMs = 30000;  // for a source to show its first data
constexpr int kRateWaits = 50;             // 5 s of decoding to measure a varying rate
// 24 timestamps enclose 23 frame intervals, enough to even out small jitter.
constexpr size_t kRateSamples = 24;

// Shared between the decoder's streaming threads and the probing thread.
struct ProbeState {
    // Owned by probeSource; the callbacks just borrow it.
    GstElement* pipeline = nullptr;
    GstPad* videoPad = nullptr;  // sink pad of the first video stream's fakesink
    // Like videoPad it holds a reference of its own, and it stays null when no such stream
    // appears.
    GstPad* audioPad = nullptr;
    GMutex lock;
    // Presentation times in order of arrival, at most kRateSamples of them; guarded by lock.
    std::vector<GstClockTime> videoTimes;
};

// Runs on a streaming thread for each video frame, the preroll frame included. Once the list is
// full, frames pass unrecorded.
GstPadProbeReturn onVideoBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* state = static_cast<ProbeState*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    g_mutex_lock(&state->lock);
    if (GST_BUFFER_PTS_IS_VALID(buffer) && state->videoTimes.size() < kRateSamples)
        state->videoTimes.push_back(GST_BUFFER_PTS(buffer));
    g_mutex_unlock(&state->lock);
    return GST_PAD_PROBE_OK;
}

// Every decoded stream ends in a fakesink; the first video and audio ones are remembered.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* state = static_cast<ProbeState*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may not have negotiated yet; then the caps it could produce are enough to tell
    // video from audio.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const char* name =
        gst_caps_get_size(caps) > 0 ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    const bool video = g_str_has_prefix(name, "video/x-raw");
    const bool audio = g_str_has_prefix(name, "audio/x-raw");
    gst_caps_unref(caps);
    GstElement* sink = makeDiscardingSink(nullptr, false);
    if (!sink) return;
    gst_bin_add(GST_BIN(state->pipeline), sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    // Pads of different streams can appear on different threads, so testing and claiming the slot
    // happen under one lock.
    g_mutex_lock(&state->lock);
    if (video && !state->videoPad) {
        state->videoPad = GST_PAD(gst_object_ref(sinkPad));
        // Set before the pads are linked, so that the very first frame is recorded.
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, onVideoBuffer, state, nullptr);
    } else if (audio && !state->audioPad) {
        state->audioPad = GST_PAD(gst_object_ref(sinkPad));
    }
    g_mutex_unlock(&state->lock);
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    // An element added to a running bin does not follow its state by itself; left in NULL it would
    // refuse data.
    gst_element_sync_state_with_parent(sink);
}

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

ProbeResult errorResult(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    // Both codes mean that a needed decoder is not installed, which a caller can report
    // differently from a damaged file.
    const bool missing =
        error &&
        ((error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) ||
         (error->domain == GST_STREAM_ERROR && error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND));
    if (error) g_error_free(error);
    return missing ? ProbeResult::MissingPlugin : ProbeResult::CannotOpen;
}

// Why the source did not open: its posted error, if any (it reaches the bus
// just after it has failed the state change).
ProbeResult failureOf(GstBus* bus) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus, kWait, GST_MESSAGE_ERROR);
    // A preroll that timed out without an error message ends here as well.
    if (!message) return ProbeResult::CannotOpen;
    const ProbeResult result = errorResult(message);
    gst_message_unref(message);
    return result;
}

// Decodes until done() says enough came, the stream ends or up to waits
// slices have passed; an error posted meanwhile ends it with its result.
ProbeResult decodeUntil(GstBus* bus, int waits, const std::atomic<bool>* stop,
                        const std::function<bool()>& done) {
    for (int i = 0; i < waits; ++i) {
        if (stopped(stop)) return ProbeResult::Stopped;
        // Asked before waiting, so samples gathered already cost no further slice.
        if (done()) return ProbeResult::Ok;
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, kWait, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message) continue;
        const ProbeResult result =
            GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? errorResult(message) : ProbeResult::Ok;
        gst_message_unref(message);
        return result;
    }
    // Running out of slices is no failure, just as EOS is none: a short or slow source is judged
    // by the frames it gave.
    return ProbeResult::Ok;
}

void readVideoCaps(GstPad* pad, SourceFacts& facts) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo info;
    // Caps without a usable size leave hasVideo false, so the stream counts as absent.
    if (caps && gst_video_info_from_caps(&info, caps) && info.width > 0 && info.height > 0) {
        facts.hasVideo = true;
        facts.width = info.width;
        facts.height = info.height;
        facts.rate = {info.fps_n, info.fps_d};
    }
    if (caps) gst_caps_unref(caps);
}

void readAudioCaps(GstPad* pad, SourceFacts& facts) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstAudioInfo info;
    // The same rule as for video: without a sample rate and channels the stream counts as absent.
    if (caps && gst_audio_info_from_caps(&info, caps) && info.rate > 0 && info.channels > 0) {
        facts.hasAudio = true;
        facts.audioRate = info.rate;
        facts.audioChannels = info.channels;
    }
    if (caps) gst_caps_unref(caps);
}

// A source without a constant rate: decode a few frames and take the nearest standard rate.
ProbeResult measureRate(ProbeState& state, GstBus* bus, SourceFacts& facts,
                        const std::atomic<bool>* stop) {
    facts.rateVaries = true;
    // A paused pipeline stops at its preroll frame; PLAYING lets more through, as fast as they
    // decode since the sinks ignore the clock.
    if (gst_element_set_state(state.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return ProbeResult::CannotOpen;
    auto enough = [&] {
        g_mutex_lock(&state.lock);
        const bool full = state.videoTimes.size() >= kRateSamples;
        g_mutex_unlock(&state.lock);
        return full;
    };
    ProbeResult result = decodeUntil(bus, kRateWaits, stop, enough);
    if (result != ProbeResult::Ok) return result;
    g_mutex_lock(&state.lock);
    // Decoding continues meanwhile and may still append, so the list is copied under the lock and
    // evaluated outside it.
    std::vector<GstClockTime> times = state.videoTimes;
    g_mutex_unlock(&state.lock);
    // Puts the earliest and latest time at the ends, whatever order the frames came in.
    std::sort(times.begin(), times.end());
    // Intervals divided by the time they span: 24 frames across 0.92 s give 23 / 0.92 = 25 fps.
    // Fewer than two timestamps give 0.
    const double fps = times.size() >= 2 ? double(times.size() - 1) * GST_SECOND /
                                               double(times.back() - times.front())
                                         : 0;
    facts.rate = nearestStandardRate(fps);
    return ProbeResult::Ok;
}

ProbeResult probe(ProbeState& state, GstBus* bus, SourceFacts& facts,
                  const std::atomic<bool>* stop) {
    switch (pauseAndPreroll(state.pipeline, kPrerollWaitMs, stop)) {
        case Preroll::Done:
            break;
        case Preroll::Stopped:
            return ProbeResult::Stopped;
        // Failed and TimedOut both end here; a posted error, if there is one, refines the answer.
        default:
            return failureOf(bus);
    }
    // After the preroll data has reached the sinks, so the pads carry the caps actually
    // negotiated. The lock keeps out onPadAdded, which may still be running for a late stream.
    g_mutex_lock(&state.lock);
    if (state.videoPad) readVideoCaps(state.videoPad, facts);
    if (state.audioPad) readAudioCaps(state.audioPad, facts);
    g_mutex_unlock(&state.lock);
    // A file that opens but yields neither raw video nor raw audio cannot be converted.
    if (!facts.hasVideo && !facts.hasAudio) return ProbeResult::CannotOpen;
    gint64 duration = -1;
    if (gst_element_query_duration(state.pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        facts.durationNs = duration;
    if (!facts.hasVideo || isConstantRate(facts.rate)) return ProbeResult::Ok;
    // GStreamer writes a variable rate as 0/1, which leaves nothing to round, so frames are timed.
    // A stated rate that is not constant is rounded below without decoding further.
    if (facts.rate.num <= 0 || facts.rate.den <= 0) return measureRate(state, bus, facts, stop);
    facts.rateVaries = true;  // an average rate
    facts.rate = nearestStandardRate(facts.rate.value());
    return ProbeResult::Ok;
}

}  // namespace

ProbeResult probeSource(const std::string& path, SourceFacts& facts,
                        const std::atomic<bool>* stop) {
    // Clears whatever an earlier probe left in the caller's struct, also for the early returns
    // below.
    facts = SourceFacts{};
    if (!ensureGstreamer()) return ProbeResult::MissingPlugin;
    if (!haveElements({"uridecodebin", "fakesink"})) return ProbeResult::MissingPlugin;
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    if (!uri) return ProbeResult::CannotOpen;
    ProbeState state;
    g_mutex_init(&state.lock);
    state.pipeline = gst_pipeline_new("Source Probe");
    GstElement* decoder = makeElement("uridecodebin", "Decoder");
    g_object_set(decoder, "uri", uri, nullptr);
    g_free(uri);
    gst_bin_add(GST_BIN(state.pipeline), decoder);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onPadAdded), &state);
    // Installed before the first state change, so that no message gets past the filter.
    keepEndsOnly(state.pipeline);
    GstBus* bus = gst_element_get_bus(state.pipeline);
    ProbeResult result = probe(state, bus, facts, stop);
    gst_object_unref(bus);
    // Ends the streaming threads, whose callbacks use state; the pads and the lock may go only
    // after this.
    releasePipeline(state.pipeline);
    if (state.videoPad) gst_object_unref(state.videoPad);
    if (state.audioPad) gst_object_unref(state.audioPad);
    g_mutex_clear(&state.lock);
    if (result != ProbeResult::Ok) facts = SourceFacts{};
    return result;
}

}  // namespace kavelo::pipeline
