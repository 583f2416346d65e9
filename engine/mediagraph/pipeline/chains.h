// The video and audio chains of the transcoding pipeline, each a bin with one
// sink pad (decoded input) and one src pad (compressed output for the mux).
#pragma once
#include "pipeline/transcode_pipeline.h"

namespace kavelo::pipeline {

// Null when an element is missing or the chain cannot be linked.
GstElement* buildVideoChain(const TranscodeSettings& settings, TranscodePipeline* owner);
GstElement* buildAudioChain(const TranscodeSettings& settings, TranscodePipeline* owner);

// Helpers shared by both chains.
GstElement* addElement(GstElement* bin, const char* factory, const char* name);
bool ghostPads(GstElement* bin, GstElement* first, GstElement* last);
GstElement* makeQueue(GstElement* bin, const char* name, bool leaky);
// The queue between a compressor and the mux (see chain_parts.cpp).
GstElement* makeMuxQueue(GstElement* bin);
// Reports the stream time of the data entering element (from the start of its segment).
void tapChainInput(GstElement* element, TranscodePipeline* owner, TranscodePipeline::Stream stream);

}  // namespace kavelo::pipeline
