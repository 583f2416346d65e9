// Layer I frame: 384 samples per channel, one scale factor per subband.
#include "audio/bit_allocation.h"
#include "audio/frame_coding.h"
#include "audio/quantise.h"
#include "audio/scale_factors.h"

namespace morvane {
namespace {

// Runs between analyseFrame, which supplies the samples, and computeSmr, which hands the maxima to
// model 1.
void scaleFactors(AudioRun& run) {
    const FrameParams& p = run.params;
    FrameBuffers& f = run.buffers;
    for (int32_t ch = 0; ch < p.channels; ++ch) {
        computeScaleFactors(f.sample[ch], 1, kSubbands, f.scaleIndex[ch]);
        maxScaleFactors(f.scaleIndex[ch], 1, kSubbands, f.maxScaleFactor[ch]);
    }
    // The setting is tested, not the header mode, because this frame's mode is chosen later; the
    // joint data is made even if the frame ends up in full stereo.
    if (p.actualMode == kJointStereo) {
        makeJointSamples(f.sample[0], f.sample[1], 1, kSubbands, f.jointSample);
        computeScaleFactors(f.jointSample, 1, kSubbands, f.jointScaleIndex);
    }
}

// Covers the allocations in the order writeSideInformation sends them, but not the scale factors.
// The allocation, mode and padding must be final by now.
uint32_t frameCrc(const FrameParams& p, const FrameBuffers& f) {
    uint32_t crc = crcHeader(p.header);
    for (int32_t sb = 0; sb < kSubbands; ++sb)
        for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch)
            crc = crcUpdate(crc, static_cast<uint32_t>(f.allocation[ch][sb]), 4);
    return crc;
}

void writeSideInformation(BitstreamWriter& w, const FrameParams& p, const FrameBuffers& f) {
    for (int32_t sb = 0; sb < kSubbands; ++sb)
        for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch)
            putbits(w, static_cast<uint32_t>(f.allocation[ch][sb]), 4);
    // Above the joint bound one allocation is sent but a scale factor for each channel, so both
    // channels' allocation entries must agree there for a decoder to stay in step.
    for (int32_t sb = 0; sb < kSubbands; ++sb)
        for (int32_t ch = 0; ch < p.channels; ++ch)
            if (f.allocation[ch][sb]) putbits(w, static_cast<uint32_t>(f.scaleIndex[ch][0][sb]), 6);
}

}  // namespace

void codeLayer1Frame(AudioRun& run, BitstreamWriter& w, int32_t budget) {
    FrameParams& p = run.params;
    FrameBuffers& f = run.buffers;
    analyseFrame(run, 12);
    scaleFactors(run);
    computeSmr(run);
    // This updates the mode, extension and bound in run.params, so it has to come before the
    // allocation, CRC and header, which depend on them.
    if (p.actualMode == kJointStereo) {
        decideJointStereo(p, budget,
                          [&](const FrameParams& q) { return layer1BitsForNoNoise(q, f.smr); });
    }
    const int32_t bitsLeft = layer1Allocate(p, f.smr, budget, f.allocation);
    writeHeaderAndCrc(w, p.header, p.header.errorProtection ? frameCrc(p, f) : 0);
    writeSideInformation(w, p, f);
    quantiseFrame(p, f, 1, run.verbose);
    writeLayer1Samples(w, p, f);
    // Zero bits fill what the allocation left over, bringing the frame up to its budget.
    writeStuffing(w, bitsLeft);
}

}  // namespace morvane
