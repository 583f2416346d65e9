// Limits on the frame rate an AVI header may claim. A rate of zero, an absurd
// one or one that overflows the arithmetic would make a reader wait forever or
// divide by zero, so it is refused, naming the field.
#pragma once
#include <cstdint>
#include <string>

namespace morvane {

constexpr double kMaxFramesPerSecond = 1000;
constexpr double kMinFramesPerSecond = 0.01;  // one frame per 100 s

// Why a video stream's dwRate/dwScale is not a usable frame rate; empty when it is.
std::string videoRateProblem(uint32_t rate, uint32_t scale);

// The same for the first video stream of the AVI file at path; empty when the
// rate is usable, or when path is no AVI file this reader can parse.
std::string aviVideoRateProblem(const char* path);

}  // namespace morvane
