// Layer II frame: 1152 samples per channel in three parts of twelve.
#include "audio/bit_allocation.h"
#include "audio/frame_coding.h"
#include "audio/quantise.h"
#include "audio/scale_factors.h"

namespace morvane {
namespace {

// Scale factors come before computeSmr because model 1 takes the largest one of each subband as an
// input. In joint stereo the mixed samples get scale indices of their own, while the channels keep
// theirs.
void scaleFactorsAndSelection(AudioRun& run) {
    const FrameParams& p = run.params;
    FrameBuffers& f = run.buffers;
    for (int32_t ch = 0; ch < p.channels; ++ch) {
        computeScaleFactors(f.sample[ch], 3, p.subbandLimit, f.scaleIndex[ch]);
        maxScaleFactors(f.scaleIndex[ch], 3, p.subbandLimit, f.maxScaleFactor[ch]);
    }
    if (p.actualMode == kJointStereo) {
        makeJointSamples(f.sample[0], f.sample[1], 3, p.subbandLimit, f.jointSample);
        computeScaleFactors(f.jointSample, 3, p.subbandLimit, f.jointScaleIndex);
    }
    computeSmr(run);
    for (int32_t ch = 0; ch < p.channels; ++ch)
        selectScaleFactors(f.scaleIndex[ch], p.subbandLimit, f.selection[ch]);
}

// Covers the header, the allocations and the selections, but neither scale factors nor samples.
// Order, conditions and bit widths must match the first two passes of writeSideInformation, or the
// CRC would not describe the bits written.
uint32_t frameCrc(const FrameParams& p, const FrameBuffers& f) {
    uint32_t crc = crcHeader(p.header);
    for (int32_t sb = 0; sb < p.subbandLimit; ++sb)
        for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch)
            crc = crcUpdate(crc, static_cast<uint32_t>(f.allocation[ch][sb]), p.table->nbal[sb]);
    for (int32_t sb = 0; sb < p.subbandLimit; ++sb)
        for (int32_t ch = 0; ch < p.channels; ++ch)
            if (f.allocation[ch][sb]) crc = crcUpdate(crc, uint32_t(f.selection[ch][sb]), 2);
    return crc;
}

void writeSideInformation(BitstreamWriter& w, const FrameParams& p, const FrameBuffers& f) {
    for (int32_t sb = 0; sb < p.subbandLimit; ++sb)
        for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch)
            putbits(w, static_cast<uint32_t>(f.allocation[ch][sb]), p.table->nbal[sb]);
    // Runs over p.channels, not channelsCoded, so allocation[1][sb] must be filled in even where
    // one allocation is coded for both channels.
    for (int32_t sb = 0; sb < p.subbandLimit; ++sb)
        for (int32_t ch = 0; ch < p.channels; ++ch)
            if (f.allocation[ch][sb]) putbits(w, static_cast<uint32_t>(f.selection[ch][sb]), 2);
    for (int32_t sb = 0; sb < p.subbandLimit; ++sb) {
        for (int32_t ch = 0; ch < p.channels; ++ch) {
            if (!f.allocation[ch][sb]) continue;
            // A part spans kSubbands entries, so index[kSubbands] is the same subband one part
            // later. Selection 0 sends all three indices, 1 and 3 send the first and third, and 2
            // sends the first alone.
            const int32_t* index = &f.scaleIndex[ch][0][sb];
            const int32_t selection = f.selection[ch][sb];
            putbits(w, static_cast<uint32_t>(index[0]), 6);
            if (selection == 0) putbits(w, static_cast<uint32_t>(index[kSubbands]), 6);
            if (selection != 2) putbits(w, static_cast<uint32_t>(index[2 * kSubbands]), 6);
        }
    }
}

}  // namespace

void codeLayer2Frame(AudioRun& run, BitstreamWriter& w, int32_t budget) {
    FrameParams& p = run.params;
    FrameBuffers& f = run.buffers;
    analyseFrame(run, 36);
    scaleFactorsAndSelection(run);
    // Has to precede allocation, CRC and header, which all read the same p.
    if (p.actualMode == kJointStereo) {
        decideJointStereo(p, budget, [&](const FrameParams& q) {
            return layer2BitsForNoNoise(q, f.smr, f.selection);
        });
    }
    const int32_t bitsLeft = layer2Allocate(p, f.smr, f.selection, budget, f.allocation);
    // The CRC goes out ahead of the data it covers, so allocations and selections must be final
    // here.
    writeHeaderAndCrc(w, p.header, p.header.errorProtection ? frameCrc(p, f) : 0);
    writeSideInformation(w, p, f);
    quantiseFrame(p, f, 3, run.verbose);
    writeLayer2Samples(w, p, f);
    writeStuffing(w, bitsLeft);
}

}  // namespace morvane
