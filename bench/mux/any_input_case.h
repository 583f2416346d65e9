// mux_bench's case of a file other than AVI: a 1920x1080 H.264 MP4 to DVD PAL
// against ffmpeg -target pal-dvd on the same file, and the share of our CPU
// time that demuxing, decoding, deinterlacing and scaling take.
#pragma once
#include <string>

namespace kavelo::bench {

// Returns 1 when a side failed, else 0.
int anyInputCase(const std::string& dir, const std::string& seconds, int runs,
                 const std::string& bin);

}  // namespace kavelo::bench
