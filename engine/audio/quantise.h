// Quantisation of normalised subband samples, and the sample part of a frame.
#pragma once
#include <cstdint>

#include "audio/frame_buffers.h"
#include "audio/frame_header.h"

namespace morvane {

// Code of x (normally -1..1) for a quantiser with A, B, a sign position and
// `levels` levels; codes outside 0..levels-1 are clamped so a sample that
// overshoots its scale factor cannot spill into the neighbouring codewords.
uint32_t quantiseSample(double x, double a, double b, int32_t signPosition, int32_t levels);

// Codes of every sample of the first `parts` parts (Layer I: 1, Layer II: 3)
// with non-zero allocation. layer selects the class tables.
void quantiseFrame(const FrameParams& p, FrameBuffers& f, int32_t parts, bool verbose);

// Writes the samples in frame order.
void writeLayer2Samples(BitstreamWriter& w, const FrameParams& p, const FrameBuffers& f);
void writeLayer1Samples(BitstreamWriter& w, const FrameParams& p, const FrameBuffers& f);

}  // namespace morvane
