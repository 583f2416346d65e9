// The multiplex stage: interleaves the elementary streams into the program file.
#pragma once
#include <cstdint>

namespace morvane {

bool multiplexStreams(int32_t multiplexVideo, int32_t multiplexAudio);

}  // namespace morvane
