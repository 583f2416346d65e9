// Facts of MPEG files that GStreamer's discovery leaves out or estimates:
// read from the file's own headers.
#pragma once
#include <cstdint>

namespace morvane {

// Bit rate (bit/s) in the first frame header of an MPEG audio file (after any
// ID3v2 tag); 0 when none is found near the start.
uint32_t mpegAudioFileBitRate(const char* path);

// Time (nanoseconds) from the first to the last video presentation time stamp
// of an MPEG system or program stream, read near both ends; -1 when not found.
int64_t mpegVideoTimeSpan(const char* path);

}  // namespace morvane
