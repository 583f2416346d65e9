/*
 * Decodes a source, sends its first video and audio streams through one chain each and muxes the
 * results into an AVI file. The chains, muxer and writer are linked while the pipeline is built;
 * the decoder's pads appear later, on streaming threads, and linkDecodedPad gives each a chain or
 * a discarding branch. Those threads share the link flags and positions with the controlling
 * thread through atomics. After build and start, waitEvent takes one bus message at a time and
 * uses the positions to tell a complete end from a cut-off one.
 */
#include "pipeline/transcode_pipeline.h"

#include <gst/gst.h>

#include <algorithm>

#include "pipeline/chains.h"
#include "pipeline/gst_runtime.h"
#include "pipeline/pipeline_states.h"
#include "pipeline/position_tap.h"

namespace kavelo::pipeline {
namespace {

void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    static_cast<TranscodePipeline*>(data)->linkDecodedPad(pad);
}

// Gives "video", "audio" or, for other or unknown caps, an empty string. The results are literals,
// so they outlive the caps released here.
const char* mediaType(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const char* type = "";
    if (gst_caps_get_size(caps) > 0) {
        const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        if (g_str_has_prefix(name, "video/x-raw"))
            type = "video";
        else if (g_str_has_prefix(name, "audio/x-raw"))
            type = "audio";
    }
    gst_caps_unref(caps);
    return type;
}

bool linkToChain(GstPad* pad, GstElement* chain) {
    GstPad* sink = gst_element_get_static_pad(chain, "sink");
    const bool ok = gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
    gst_object_unref(sink);
    return ok;
}

bool linkToMux(GstElement* chain, GstElement* mux, const char* padTemplate) {
    GstPad* src = gst_element_get_static_pad(chain, "src");
    // The muxer has no input pads until they are requested; "video_%u" yields a pad such as
    // video_0. The muxer keeps the pad, so the reference returned here is dropped after linking.
    GstPad* sink = gst_element_request_pad_simple(mux, padTemplate);
    const bool ok = sink && gst_pad_link(src, sink) == GST_PAD_LINK_OK;
    gst_object_unref(src);
    if (sink) gst_object_unref(sink);
    return ok;
}

}  // namespace

std::unique_ptr<TranscodePipeline> TranscodePipeline::build(const TranscodeSettings& settings) {
    if (!ensureGstreamer() || !settings.facts.hasVideo) return nullptr;
    std::unique_ptr<TranscodePipeline> pipeline(new TranscodePipeline);
    // Destroying the half-built object releases what assemble had already put into its pipeline.
    if (!pipeline->assemble(settings)) return nullptr;
    return pipeline;
}

bool TranscodePipeline::assemble(const TranscodeSettings& settings) {
    // A duration of 0 or less means unknown: it switches off the early-end check and keeps
    // fractionDone at 0.
    durationNs_ = settings.facts.durationNs;
    pipeline_ = gst_pipeline_new("Transcode");
    bus_ = gst_element_get_bus(pipeline_);
    GstElement* decoder = makeElement("uridecodebin", "Decoder");
    GstElement* mux = makeElement("avimux", "AVI Mux");
    GstElement* writer = makeElement("filesink", "File Writer");
    gchar* uri = gst_filename_to_uri(settings.source.c_str(), nullptr);
    videoChain_ = buildVideoChain(settings, this);
    if (settings.facts.hasAudio) audioChain_ = buildAudioChain(settings, this);
    const bool complete =
        decoder && mux && writer && uri && videoChain_ && (audioChain_ || !settings.facts.hasAudio);
    // Whatever was made is added even when something is missing: the bin then owns it, and the
    // failure path has just the uri left to free.
    for (GstElement* element : {decoder, mux, writer, videoChain_, audioChain_})
        if (element) gst_bin_add(GST_BIN(pipeline_), element);
    if (!complete) {
        g_free(uri);
        return false;
    }
    g_object_set(decoder, "uri", uri, nullptr);
    g_free(uri);
    // Without sync the file is written as fast as data comes, not at playback pace.
    g_object_set(writer, "location", settings.output.c_str(), "sync", FALSE, nullptr);
    // The callback gets a raw pointer to this object, which therefore has to outlive the
    // pipeline's streaming threads.
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onPadAdded), this);
    // Both muxer pads exist before data flows, so the muxer knows from the start whether to expect
    // audio.
    return linkToMux(videoChain_, mux, "video_%u") &&
           (!audioChain_ || linkToMux(audioChain_, mux, "audio_%u")) &&
           gst_element_link(mux, writer);
}

// The first video and the first audio stream feed the chains; any further
// stream is decoded into a fakesink so that it holds nothing up.
void TranscodePipeline::linkDecodedPad(GstPad* pad) {
    const std::string type = mediaType(pad);
    bool expected = false;
    // The exchange lets exactly one pad claim the chain, even if two appear at the same moment on
    // different threads.
    if (type == "video" && videoLinked_.compare_exchange_strong(expected, true)) {
        linkToChain(pad, videoChain_);
        return;
    }
    // A failed exchange writes the flag's current value into expected, so it is reset before the
    // next use.
    expected = false;
    if (type == "audio" && audioChain_ && audioLinked_.compare_exchange_strong(expected, true)) {
        linkToChain(pad, audioChain_);
        return;
    }
    // Audio pads also come here when there is no audio chain.
    GstElement* queue = makeQueue(pipeline_, nullptr, true);
    GstElement* discard = addElement(pipeline_, "fakesink", nullptr);
    if (!queue || !discard) return;
    g_object_set(discard, "sync", FALSE, nullptr);
    gst_element_link(queue, discard);
    GstPad* sink = gst_element_get_static_pad(queue, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    // Started from the end backwards, so the sink is ready before the queue passes data on.
    gst_element_sync_state_with_parent(discard);
    gst_element_sync_state_with_parent(queue);
}

TranscodePipeline::~TranscodePipeline() {
    if (bus_) gst_object_unref(bus_);
    releasePipeline(pipeline_);
}

bool TranscodePipeline::start() {
    // An asynchronous change counts as started; if it fails later, the error comes through
    // waitEvent.
    return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

TranscodePipeline::Event TranscodePipeline::waitEvent(int timeoutMs) {
    GstMessage* message = gst_bus_timed_pop(bus_, GstClockTime(timeoutMs) * GST_MSECOND);
    if (!message) return Event::None;
    // Messages other than errors and EOS tell the run loop that the pipeline is alive.
    Event event = Event::Activity;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        failure_ = error ? error->message : "the pipeline failed";
        if (error) g_error_free(error);
        if (!failure_.empty() && failure_.back() == '.') failure_.pop_back();  // one sentence
        event = Event::Error;
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        // The stream that got further decides. With a duration of 100 s, video ending at 90 s and
        // audio at 99 s is complete, since 99 is not below 98.
        const int64_t reached = std::max(positionNs_.load(), audioPositionNs_.load());
        event = endedEarly(reached, durationNs_) ? Event::Error : Event::Complete;
        if (event == Event::Error) failure_ = "the source ends before its stated duration";
    }
    gst_message_unref(message);
    return event;
}

void TranscodePipeline::notePosition(Stream stream, int64_t streamTimeNs) {
    std::atomic<int64_t>& position = stream == Stream::Video ? positionNs_ : audioPositionNs_;
    int64_t known = position.load();
    // Raises the position and never lowers it. If another thread stores 120 while this one tries
    // to replace 40 with 80, the failed exchange reloads known as 120 and the loop ends.
    while (streamTimeNs > known && !position.compare_exchange_weak(known, streamTimeNs)) {
    }
}

double TranscodePipeline::fractionDone() const {
    if (durationNs_ <= 0) return 0;
    // Video alone measures the progress: 30 s of 120 s gives 0.25. The clamp covers frames past
    // the stated duration.
    return std::clamp(double(positionNs_.load()) / double(durationNs_), 0.0, 1.0);
}

void TranscodePipeline::stop() {
    // Ends the streaming threads but keeps the pipeline object, which the destructor releases.
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
}

}  // namespace kavelo::pipeline
