// The audio stage: run set-up, the frame loop and the end of the run.
#include "audio/encode_audio.h"

#include <new>

#include "audio/audio_state.h"
#include "audio/frame_coding.h"
#include "base/progress.h"
#include "base/run_context.h"

namespace morvane {

// The single static instance is built on the first call and lives until the program ends, so its
// writer and run pointer carry over between runs. EncodeAudio empties the run pointer on its way
// out.
AudioEncoderState& audioEncoderState() {
    static AudioEncoderState state;
    return state;
}

namespace {

// The result is the header's samplingIndex and also indexes kSamplingFrequencyKhz. The -1 for any
// other rate makes setUpRun stop before a table is indexed with it.
int32_t samplingIndexOf(int32_t rate) {
    switch (rate) {
        case 44100:
            return 0;
        case 48000:
            return 1;
        case 32000:
            return 2;
        default:
            return -1;
    }
}

// The order matters here: the bit rate is looked up from the layer and index set just above, and
// the Layer II table is chosen by that bit rate.
void setUpFrameParams(AudioRun& run, const SettingsRecord& s, int32_t samplingIndex) {
    FrameParams& p = run.params;
    AudioFrameHeader& h = p.header;
    // Any layer setting other than 1 is coded as Layer II.
    h.layer = s.audioLayer == 1 ? 1 : 2;
    h.errorProtection = s.audioErrorProtection ? 1 : 0;
    h.bitRateIndex = s.audioBitRateIndex;
    h.samplingIndex = samplingIndex;
    h.privateBit = s.audioPrivateBit;
    h.mode = s.audioMode;
    h.copyright = s.audioCopyright;
    h.original = s.audioOriginal;
    h.emphasis = s.audioEmphasis;
    p.actualMode = s.audioMode;
    p.channels = s.audioMode == kSingleChannel ? 1 : 2;
    run.bitRate = audioBitRate(h.layer, h.bitRateIndex);
    p.subbandLimit = kSubbands;
    if (h.layer == 2) {
        p.table = &chooseAllocationTable(run.bitRate, p.channels, samplingIndex);
        p.subbandLimit = p.table->subbandLimit;
    }
    // Outside joint stereo the bound equals the subband limit, so channelsCoded gives the full
    // channel count for each coded subband. In joint mode this is only a starting value, which
    // decideJointStereo replaces frame by frame.
    p.jointBound = p.actualMode == kJointStereo ? kJointBound[0] : p.subbandLimit;
    p.crcBits = h.errorProtection ? 16 : 0;
}

void setUpSlotClock(AudioRun& run) {
    const bool layer1 = run.params.header.layer == 1;
    const double khz = kSamplingFrequencyKhz[run.params.header.samplingIndex];
    // Layer II at 44.1 kHz and 128 kbps averages 1152 / 44.1 * 128 / 8 = 417.96 slots, which gives
    // 417 whole slots and a fraction of about 0.96. At 48 kHz the same rate gives exactly 384 and
    // no padding.
    run.clock = makeSlotClock(layer1 ? 384 : 1152, khz, run.bitRate, layer1 ? 32 : 8);
    postDiagnostic("   slots/frame = %d.", run.clock.wholeSlots);
    postDiagnostic("   frac SpF=%.3f, tot bitrate=%d kbps, s freq=%.1f kHz.", run.clock.fraction,
                   run.bitRate, khz);
    if (run.clock.fraction != 0) postDiagnostic("   Fractional number of slots, padding required.");
}

// A failure may leave a partly set-up run in state.run; the caller releases it whichever way this
// returns.
bool setUpRun(AudioEncoderState& state) {
    state.run.reset(new (std::nothrow) AudioRun());
    if (!state.run) {
        postMessage("Could not allocate memory for audio buffers.");
        return false;
    }
    AudioRun& run = *state.run;
    if (!StartAudioInput(run.input)) return false;
    const EncodingRun& job = encodingRun();
    const int32_t samplingIndex = samplingIndexOf(job.sampleRate);
    if (samplingIndex < 0) {
        postMessage("Unknown audio sampling rate");
        return false;
    }
    run.samplingRate = job.sampleRate;
    run.psychoacousticModel = job.params.psychoacousticModel;
    run.verbose = job.params.verbose != 0;
    setUpFrameParams(run, job.params, samplingIndex);
    setUpSlotClock(run);
    return true;
}

// Only a failure recorded by the writer has a system error number to explain it; one known just
// from the job's writeError flag is reported without a reason.
void reportWriteFailure(const BitstreamWriter& w) {
    if (w.writeFailed)
        postMessage("Could not write to file %s: %s", encodingRun().audioStreamFileName,
                    systemReason(w.errorNumber).c_str());
    else
        postMessage("Could not write to file %s", encodingRun().audioStreamFileName);
}

bool writeFailed(const AudioEncoderState& state) {
    return state.writer.writeFailed || encodingRun().writeError;
}

// Frames that do not end on a slot boundary (only possible when the fixed
// fields exceed the budget) are filled up to it so later headers stay aligned.
int64_t finishFrame(AudioEncoderState& state, double bitsBefore) {
    const int32_t bitsPerSlot = state.run->clock.bitsPerSlot;
    int64_t frameBits = static_cast<int64_t>(bitcount(state.writer) - bitsBefore);
    const int64_t rest = frameBits % bitsPerSlot;
    if (rest != 0) {
        postMessage("   Sent %ld bits = %ld slots plus %ld\n", long(frameBits),
                    long(frameBits / bitsPerSlot), long(rest));
        // With 8-bit slots, 419 bits are 52 slots plus 3, so 5 zero bits follow and 424 is
        // returned.
        writeStuffing(state.writer, static_cast<int32_t>(bitsPerSlot - rest));
        frameBits += bitsPerSlot - rest;
    }
    return frameBits;
}

// Running out of input is success, even when no frame was read. Cancelling or a failed write
// returns false, and the frames coded so far are not taken back.
bool encodeFrames(AudioEncoderState& state) {
    AudioRun& run = *state.run;
    const int32_t layer = run.params.header.layer;
    const int32_t bitsPerSlot = run.clock.bitsPerSlot;
    const int32_t samplesPerFrame = layer == 1 ? 384 : 1152;
    int64_t frames = 0, bitsSent = 0;
    while (ReadAudioFrame(run.input, run.buffers.pcm, run.params.channels, layer) != 0) {
        if (cancelRequested()) return false;
        // This test comes before coding, so a write that fails during one frame is noticed when
        // the next one has been read.
        if (writeFailed(state)) {
            reportWriteFailure(state.writer);
            return false;
        }
        ++frames;
        // Call this once per frame and before coding: it advances the slot clock and sets the
        // padding bit that the header and its CRC then include.
        const int32_t budget = nextFrameBudget(run.clock, &run.params.header.padding);
        const double before = bitcount(state.writer);
        if (layer == 1) {
            codeLayer1Frame(run, state.writer, budget);
        } else {
            codeLayer2Frame(run, state.writer, budget);
        }
        bitsSent += finishFrame(state, before);
    }
    // Without this test, empty input would divide by zero below.
    if (frames > 0) {
        // Samples are counted per channel, so the figure covers all channels together: a 3344-bit
        // Layer II frame gives 3344 / 1152 = 2.90 bits, and times 44.1 kHz that is 128 kbps.
        const double perSample = double(bitsSent) / (double(frames) * samplesPerFrame);
        postDiagnostic("   Avg slots/frame = %.3f; b/smp = %.2f; br = %.3f kbps.",
                       double(bitsSent) / (double(frames) * bitsPerSlot), perSample,
                       perSample * kSamplingFrequencyKhz[run.params.header.samplingIndex]);
    }
    return true;
}

}  // namespace

// Once the stream is open, every path goes through the close and the release of the run, so a
// failed set-up or a cancelled loop needs no clean-up of its own.
bool EncodeAudio() {
    AudioEncoderState& state = audioEncoderState();
    EncodingRun& job = encodingRun();
    if (!bitstreamOpen(state.writer, job.audioStreamFileName)) return false;
    bool ok = setUpRun(state) && encodeFrames(state);
    // The last frames are written out by the close: a failure there fails the stage too.
    if (!bitstreamClose(state.writer) && ok) {
        // This is reached only if all earlier steps succeeded, so a failure already reported in
        // the frame loop does not get a second message.
        reportWriteFailure(state.writer);
        ok = false;
    }
    state.run.reset();
    return ok;
}

}  // namespace morvane
