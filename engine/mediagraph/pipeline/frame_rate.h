// Frame rates of the written AVI: the source's own constant rate, or the
// nearest standard rate for a source whose rate varies or is unknown.
#pragma once
#include <cstdint>

namespace kavelo::pipeline {

struct FrameRate {
    int32_t num = 0;
    int32_t den = 1;
    double value() const { return den > 0 ? double(num) / den : 0; }
};

// A rate a constant-rate AVI can keep as it is: positive, at most 120 fps, and
// whole, NTSC-like (n/1001) or half (n/2). Demuxers give a variable-rate
// source its average rate (93/4, say), which is none of these.
bool isConstantRate(FrameRate rate);
// The standard rate (film, PAL, NTSC and their doubles, plus 10, 12, 15) nearest to fps.
FrameRate nearestStandardRate(double fps);

}  // namespace kavelo::pipeline
