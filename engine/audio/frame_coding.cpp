/*
 * Supplies the steps around bit allocation and quantising: the filterbank, the signal-to-mask
 * ratios, the protected header and the zero fill. Data passes through run.buffers, where
 * analyseFrame turns pcm into sample and computeSmr fills smr. Model 1 is also handed
 * maxScaleFactor, so the scale factors must be computed between those two calls.
 */
#include "audio/frame_coding.h"

namespace morvane {

void analyseFrame(AudioRun& run, int32_t blocks) {
    FrameBuffers& f = run.buffers;
    for (int32_t block = 0; block < blocks; ++block) {
        const int32_t s = block / 12, j = block % 12;
        for (int32_t ch = 0; ch < run.params.channels; ++ch)
            analyseSubbands(run.analysis, ch, f.pcm[ch] + 32 * block, f.sample[ch][s][j]);
    }
}

void computeSmr(AudioRun& run) {
    const FrameParams& p = run.params;
    FrameBuffers& f = run.buffers;
    // Any setting other than 1 selects model 2, which runs channel by channel with a separate PCM
    // history for each.
    if (run.psychoacousticModel == 1) {
        const int16_t* const pcm[2] = {f.pcm[0], f.pcm[1]};
        const Model1Params m{p.header.layer, p.channels, p.subbandLimit, p.header.samplingIndex,
                             run.bitRate / p.channels};
        psychoModel1(run.model1, pcm, f.maxScaleFactor, f.smr, m);
        return;
    }
    for (int32_t ch = 0; ch < p.channels; ++ch)
        psychoModel2(run.model2, f.pcm[ch], f.model2History[ch], ch, p.header.layer, f.smr[ch],
                     run.samplingRate);
}

void writeHeaderAndCrc(BitstreamWriter& w, const AudioFrameHeader& h, uint32_t crc) {
    writeFrameHeader(w, h);
    if (h.errorProtection) putbits(w, crc, 16);
}

void writeStuffing(BitstreamWriter& w, int32_t bits) {
    // A count of 70 goes out as 32, 32 and 6 bits; zero or less writes nothing.
    for (; bits >= 32; bits -= 32) putbits(w, 0, 32);
    if (bits > 0) putbits(w, 0, bits);
}

}  // namespace morvane
