#include "audio/audio_input.h"

#include <algorithm>
#include <cstring>

#include "base/frame_timing.h"
#include "base/input_facts.h"
#include "base/progress.h"
#include "base/run_context.h"

namespace morvane {
namespace {

void reportChunkProgress(const AudioInput& in) {
    const int32_t done = in.frameCounter - in.firstFrame;
    const int32_t percent =
        in.frameCount > 0 ? static_cast<int32_t>(int64_t(done) * 100 / in.frameCount) : 0;
    postDiagnostic("Audio: %d%% - frame %d of %d.", percent, done, in.frameCount);
    reportProgress(nullptr, std::min(percent, 99));
}

bool endInput(AudioInput& in) {
    in.exhausted = true;
    return false;
}

// Replaces the staging chunk with the next one from the source.
bool fetchChunk(AudioInput& in) {
    if (in.exhausted) return false;
    const int32_t done = in.frameCounter - in.firstFrame;
    // PCM ends with the video; the video stage may still be finding its end.
    if (!in.isMp3) in.frameCount = videoFrameCountBeyond(done);
    if (!in.isMp3 && done > in.frameCount) return endInput(in);
    const EncodingRun& run = encodingRun();
    if (!run.callbacks || !run.callbacks->readAudio) return endInput(in);
    int32_t framesCovered = 1, byteCount = 0;
    const int16_t* buffer = nullptr;
    const int32_t context = run.record ? run.record->callbackContext : 0;
    const int32_t status =
        run.callbacks->readAudio(context, in.frameCounter, &framesCovered, &byteCount, &buffer);
    // A failed call never yields data, whatever it left in its outputs.
    if (status != 0 || byteCount <= 0 || !buffer) {
        // The last pictures may reach past the source's sound: the picture count
        // is rounded up to cover the source, and the sound of a B-frame AVI is
        // shorter by what plays before its first picture. Nothing there ends it quietly.
        const InputAnalysis& a = inputAnalysis();
        const int64_t slack = 1 + outputFramesWithin(a.soundLead, a.streamSampleRate);
        const bool pastTheSound = status == 0 && done + slack >= in.frameCount;
        if (status != 50 && done < in.frameCount && !pastTheSound)
            postMessage("  Could not get audio data at frame %d, error code %d.", in.frameCounter,
                        status);
        return endInput(in);
    }
    if (byteCount > kStagingBytes) {
        postMessage("Returned buffer size is greater than temporary audio buffer size.");
        return endInput(in);
    }
    std::memcpy(in.staging, buffer, static_cast<size_t>(byteCount));
    in.chunkBytes = byteCount;
    in.readPosition = 0;
    // A chunk shorter than a picture may cover none; reading still moves the source on.
    in.frameCounter += std::max(framesCovered, 0);
    reportChunkProgress(in);
    return true;
}

// Reads n interleaved samples across chunks; the rest of a short final frame
// is zero. Returns n, or 0 when nothing is left.
int32_t readSamples(AudioInput& in, int32_t n) {
    const int32_t want = 2 * n;
    uint8_t* out = reinterpret_cast<uint8_t*>(in.samples);
    if (in.readPosition >= in.chunkBytes && !fetchChunk(in)) return 0;
    int32_t got = 0;
    bool more = true;
    while (got < want && more) {
        const int32_t take = std::min(want - got, in.chunkBytes - in.readPosition);
        std::memcpy(out + got, in.staging + in.readPosition, static_cast<size_t>(take));
        got += take;
        in.readPosition += take;
        if (in.readPosition >= in.chunkBytes) more = fetchChunk(in);
    }
    if (got < 2) {
        reportProgress(nullptr, -1);
        return 0;
    }
    std::memset(out + got, 0, static_cast<size_t>(want - got));
    return n;
}

}  // namespace

bool StartAudioInput(AudioInput& in) {
    const EncodingRun& run = encodingRun();
    in.firstFrame = run.startFrame;
    in.frameCounter = run.startFrame;
    in.frameCount = run.frameCount;
    // Decoded sound (MP3 and the rest) ends with its own stream, as MP3 does.
    in.isMp3 = inputAnalysis().isMp3 != 0 || inputAnalysis().usesTrackDecoder != 0;
    in.exhausted = false;
    in.chunkBytes = 0;
    in.readPosition = 0;
    return fetchChunk(in);
}

int32_t ReadAudioFrame(AudioInput& in, int16_t pcm[2][kMaxFrameSamples], int32_t channels,
                       int32_t layer) {
    const int32_t perChannel = layer == 1 ? 384 : 1152;
    const int32_t n = readSamples(in, perChannel * channels);
    if (n == 0) return 0;
    // Layer I keeps the last 64 samples of the previous frame in front, which
    // delays the filterbank input against the psychoacoustic input.
    const int32_t carried = layer == 1 ? 64 : 0;
    for (int32_t ch = 0; ch < 2; ++ch) {
        int16_t* dst = pcm[ch];
        if (ch >= channels) {
            std::fill_n(dst, carried + perChannel, int16_t(0));
            continue;
        }
        std::memmove(dst, dst + 384, sizeof(int16_t) * carried);
        for (int32_t i = 0; i < perChannel; ++i) dst[carried + i] = in.samples[i * channels + ch];
    }
    return n;
}

}  // namespace morvane
