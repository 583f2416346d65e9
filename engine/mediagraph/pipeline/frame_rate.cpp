/*
 * Decides whether a source's rate can be kept and, if not, picks a replacement by smallest
 * absolute difference in frames per second.
 */
#include "pipeline/frame_rate.h"

#include <cmath>

namespace kavelo::pipeline {

bool isConstantRate(FrameRate rate) {
    return rate.num > 0 && (rate.den == 1 || rate.den == 2 || rate.den == 1001) &&
           rate.value() <= 120.0;
}

FrameRate nearestStandardRate(double fps) {
    static const FrameRate kStandard[] = {{10, 1}, {12, 1},       {15, 1},       {24000, 1001},
                                          {24, 1}, {25, 1},       {30000, 1001}, {30, 1},
                                          {50, 1}, {60000, 1001}, {60, 1}};
    // Written as a negation so that NaN also ends up at 25.
    if (!(fps > 0)) return {25, 1};
    FrameRate best = kStandard[0];
    // A tie keeps the earlier entry: 11 fps gives 10, not 12.
    for (const FrameRate& rate : kStandard)
        if (std::fabs(rate.value() - fps) < std::fabs(best.value() - fps)) best = rate;
    return best;
}

}  // namespace kavelo::pipeline
