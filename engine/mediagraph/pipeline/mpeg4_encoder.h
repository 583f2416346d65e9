// The DivX "Video Compress": libavcodec's MPEG-4 Part 2 encoder as a pipeline
// element. gst-libav's avenc_mpeg4 gives the codec a 1/65535 time base and no
// frame rate, so its rate control spends each second's bits on 1/65535 s and
// starves every picture; this element opens the codec with the stream's rate.
//
// Properties: "bitrate" (bits per second, the average the rate control holds)
// and "quantizer" (1-31: constant quality instead of a rate; 0: use the rate).
// Two B-frames, a key frame at least every 10 seconds.
#pragma once

namespace kavelo::pipeline {

// The element factory, registered by registerMpeg4Encoder().
constexpr const char* kMpeg4EncoderFactory = "kavelompeg4enc";

// Registers the factory with GStreamer once per process; false when that fails.
// Only the DivX path calls it: a GType name is one per process, and
// libtessaly.so carries its own copy of this code.
bool registerMpeg4Encoder();

}  // namespace kavelo::pipeline
