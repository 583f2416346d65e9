/*
 * Turns subband samples into integer codes and writes them to the bitstream. quantiseFrame divides
 * each sample by its scale factor, quantises it with the constants of its allocation and fills
 * f.code; the writer for the layer then sends those codes. Quantiser and writers skip allocation 0
 * alike, so the allocations must not change between the two steps.
 */
#include "audio/quantise.h"

#include <cmath>

#include "base/progress.h"

namespace morvane {

// Non-negative values land in the upper half of the code range, negative ones in the lower. With
// signPosition 4 and 7 levels, y = 0.5 gives 2 + 4 = 6 and y = -0.5 gives 0.5 * 4 = 2.
uint32_t quantiseSample(double x, double a, double b, int32_t signPosition, int32_t levels) {
    double y = x * a + b;
    const bool positive = y >= 0;
    if (!positive) y += 1;
    int64_t code = static_cast<int64_t>(y * signPosition) + (positive ? signPosition : 0);
    if (code < 0) code = 0;
    // With those 7 levels, y = 1 would give 8 and is cut to 6, so the all-ones pattern 7 does not
    // occur.
    if (code > levels - 1) code = levels - 1;
    return static_cast<uint32_t>(code);
}

namespace {

struct Quantiser {
    double a, b;
    int32_t signPosition, levels;
};

Quantiser quantiserFor(const FrameParams& p, int32_t sb, int32_t allocation) {
    if (p.header.layer == 1) {
        const QuantClass& c = kQuantClasses[kLayer1Class[allocation]];
        return {c.a, c.b, 1 << allocation, (2 << allocation) - 1};
    }
    const QuantClass& c = kQuantClasses[p.table->entry[sb][allocation].quantClass];
    return {c.a, c.b, c.signPosition, c.levels};
}

}  // namespace

void quantiseFrame(const FrameParams& p, FrameBuffers& f, int32_t parts, bool verbose) {
    for (int32_t s = 0; s < parts; ++s) {
        for (int32_t j = 0; j < 12; ++j) {
            for (int32_t sb = 0; sb < p.subbandLimit; ++sb) {
                // From the joint bound up, the mixed samples and their own scale indices replace
                // those of the channels.
                const bool joint = sb >= p.jointBound && p.channels == 2;
                for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch) {
                    const int32_t allocation = f.allocation[ch][sb];
                    if (allocation == 0) continue;
                    const double x =
                        joint
                            ? f.jointSample[s][j][sb] / kScaleFactorTable[f.jointScaleIndex[s][sb]]
                            : f.sample[ch][s][j][sb] / kScaleFactorTable[f.scaleIndex[ch][s][sb]];
                    if (verbose && std::fabs(x) > 1)
                        postDiagnostic("   Not scaled properly %d %d %d %d.", ch, s, j, sb);
                    const Quantiser q = quantiserFor(p, sb, allocation);
                    f.code[ch][s][j][sb] = quantiseSample(x, q.a, q.b, q.signPosition, q.levels);
                }
            }
        }
    }
}

void writeLayer2Samples(BitstreamWriter& w, const FrameParams& p, const FrameBuffers& f) {
    for (int32_t s = 0; s < 3; ++s) {
        for (int32_t j = 0; j < 12; j += 3) {
            for (int32_t sb = 0; sb < p.subbandLimit; ++sb) {
                for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch) {
                    const int32_t allocation = f.allocation[ch][sb];
                    if (allocation == 0) continue;
                    const AllocationEntry& e = p.table->entry[sb][allocation];
                    // Samples of one subband lie kSubbands entries apart, so the three codes are
                    // consecutive in time.
                    const uint32_t* c = &f.code[ch][s][0][sb];
                    const uint32_t c0 = c[j * kSubbands], c1 = c[(j + 1) * kSubbands],
                                   c2 = c[(j + 2) * kSubbands];
                    if (e.group == 3) {
                        putbits(w, c0, e.bits);
                        putbits(w, c1, e.bits);
                        putbits(w, c2, e.bits);
                    } else {
                        // Packs three codes as digits in base steps. With 3 steps, codes 2, 1, 0
                        // give 2 + 3 + 0 = 5, and the largest value is 26. Each code must stay
                        // below steps, or the digits would run together.
                        const uint32_t steps = static_cast<uint32_t>(e.steps);
                        putbits(w, c0 + c1 * steps + c2 * steps * steps, e.bits);
                    }
                }
            }
        }
    }
}

// Sends part 0 only and visits all subbands without a limit, so unused ones need allocation 0.
void writeLayer1Samples(BitstreamWriter& w, const FrameParams& p, const FrameBuffers& f) {
    for (int32_t j = 0; j < 12; ++j) {
        for (int32_t sb = 0; sb < kSubbands; ++sb) {
            for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch) {
                const int32_t nb = f.allocation[ch][sb];
                if (nb > 0) putbits(w, f.code[ch][0][j][sb], nb + 1);
            }
        }
    }
}

}  // namespace morvane
