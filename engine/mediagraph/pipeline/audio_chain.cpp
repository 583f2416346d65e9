/*
 * Builds the audio side of the conversion as one bin. Decoded sound enters a tee, where a probe
 * reports progress; one branch drops into a fakesink through a leaky queue, the other is
 * converted, resampled, kept gapless, held to one sample format, compressed and queued for the
 * mux. Elements go into the bin as they are made, so releasing the bin cleans up after any
 * failure, and linking starts only once they all exist.
 */
#include <gst/gst.h>

#include <algorithm>

#include "pipeline/chains.h"

namespace kavelo::pipeline {
namespace {

// MP3 is written as MPEG-1 Layer III, which knows 32, 44.1 and 48 kHz only.
int mp3Rate(int sourceRate) {
    if (sourceRate == 32000 || sourceRate == 44100) return sourceRate;
    // 22050 becomes 44100, while 48000 and 96000 both give 48000.
    return sourceRate < 44100 ? 44100 : 48000;
}

// 16-bit samples, mono or stereo (more channels are mixed down): what both
// the AVI's PCM and the MPEG job that reads it take.
GstCaps* sampleCaps(const TranscodeSettings& settings) {
    const SourceFacts& facts = settings.facts;
    const int rate = settings.audio == AudioCodec::Mp3 ? mp3Rate(facts.audioRate) : facts.audioRate;
    // The channel count is clamped: 0 becomes 1, and 6 becomes 2. The converter and resampler
    // ahead of the capsfilter do the work of meeting these caps.
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                               rate, "channels", G_TYPE_INT, std::clamp(facts.audioChannels, 1, 2),
                               "layout", G_TYPE_STRING, "interleaved", nullptr);
}

void configureCompressor(GstElement* compressor, AudioCodec codec) {
    if (codec != AudioCodec::Mp3) return;
    // target 1 = bit rate; lame's default stereo mode for CBR is joint stereo.
    g_object_set(compressor, "target", 1, "bitrate", 192, "cbr", TRUE, nullptr);
}

}  // namespace

GstElement* buildAudioChain(const TranscodeSettings& settings, TranscodePipeline* owner) {
    GstElement* bin = gst_bin_new("Audio");
    GstElement* tee = addElement(bin, "tee", "Infinite Pin Tee");
    GstElement* nullQueue = makeQueue(bin, "Null Queue", true);
    GstElement* nullRenderer = addElement(bin, "fakesink", "Null Renderer");
    GstElement* queue = makeQueue(bin, "Audio Queue", false);
    GstElement* wrapper = addElement(bin, "audioconvert", "ACMWrapper");
    GstElement* resample = addElement(bin, "audioresample", "Resample");
    GstElement* timeCorrect = addElement(bin, "audiorate", "Time Correct");
    GstElement* format = addElement(bin, "capsfilter", "Sample Format");
    GstElement* compressor = addElement(bin, compressorElement(settings.audio), "Audio Compress");
    GstElement* muxQueue = makeMuxQueue(bin);
    if (!muxQueue || !tee || !nullQueue || !nullRenderer || !queue || !wrapper || !resample ||
        !timeCorrect || !format || !compressor) {
        gst_object_unref(bin);
        return nullptr;
    }
    // Without a clock to wait for, this sink takes buffers as fast as they come.
    g_object_set(nullRenderer, "sync", FALSE, nullptr);
    GstCaps* caps = sampleCaps(settings);
    g_object_set(format, "caps", caps, nullptr);
    // The capsfilter holds its own reference, so the local one ends here.
    gst_caps_unref(caps);
    configureCompressor(compressor, settings.audio);
    tapChainInput(tee, owner, TranscodePipeline::Stream::Audio);
    // Each link from the tee requests a new source pad, one per branch.
    if (!gst_element_link_many(tee, nullQueue, nullRenderer, nullptr) ||
        !gst_element_link_many(tee, queue, wrapper, resample, timeCorrect, format, compressor,
                               muxQueue, nullptr) ||
        !ghostPads(bin, tee, muxQueue)) {
        gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

}  // namespace kavelo::pipeline
