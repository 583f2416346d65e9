// Audio of the AVI source: one video frame's worth of 16-bit PCM per call,
// widened from 8 bits, decoded from MP3 and upsampled to the MPEG rate.
#include <algorithm>
#include <cstring>

#include "base/frame_timing.h"
#include "job/avi_source.h"
#include "job/avi_source_state.h"
#include "job/input_analysis.h"

namespace morvane {
namespace {

constexpr int32_t kReadFailed = 4;
constexpr int32_t kNoMp3Audio = 50;
constexpr size_t kMaxCompressedPiece = 1 << 16;
constexpr int kMaxEmptyFrames = 64;

// Reads the next PCM chunk into the source buffer; its length in *length.
int32_t readPcmChunk(AviSource& s, const InputAnalysis& a, int64_t* length) {
    s.audioPosition += s.firstChunk ? a.audioStartIndex + a.soundLead : a.samplesPerFrame;
    int64_t samples = 0;
    if (!s.audioSource->read(s.audioPosition, a.samplesPerFrame, a.sourceBuffer, a.bytesPerFrame,
                             length, &samples))
        return kReadFailed;
    return 0;
}

// Feeds the decoder the next piece of compressed audio; false at the end of the stream.
bool feedCompressed(AviSource& s, Mp3Decoder& decoder) {
    if (s.compressedInputEnded) return false;
    s.compressedPiece.resize(kMaxCompressedPiece);
    int64_t samples = 0;
    int64_t bytes = s.audioSource->readPiece(s.audioPosition, s.compressedPiece.data(),
                                             int64_t(s.compressedPiece.size()), &samples);
    if (bytes <= 0 || !decoder.feed(s.compressedPiece.data(), size_t(bytes))) {
        s.compressedInputEnded = true;
        return false;
    }
    s.audioPosition += samples;
    return true;
}

// Other sound goes to libavcodec chunk by chunk: a chunk holds whole packets.
bool feedCompressed(AviSource& s, AudioTrackDecoder& decoder) {
    if (s.compressedInputEnded) return false;
    if (!s.audioStream || !s.audioStream->readChunk(s.audioChunk, s.compressedPiece) ||
        !decoder.feed(s.compressedPiece.data(), s.compressedPiece.size())) {
        s.compressedInputEnded = true;
        return false;
    }
    ++s.audioChunk;
    return true;
}

// Decodes until one chunk of PCM is queued (or the audio ends), then pops it.
// Compressed data are read only as the decoder asks for them, so neither the
// decoder's input nor the queue grows over a long file.
template <typename Decoder>
int32_t readCompressedChunk(AviSource& s, const InputAnalysis& a, Decoder& decoder,
                            int64_t* length) {
    using Status = typename Decoder::Status;
    if (s.firstChunk) s.audioPosition = a.audioStartIndex;
    // The sound before the first picture is decoded and left out.
    const size_t lead = s.firstChunk ? size_t(a.soundLead) * size_t(a.channels) * 2 : 0;
    bool fedAny = !s.firstChunk;
    int emptyFrames = 0;  // guards against a decoder that keeps answering with nothing
    while (s.pcmQueue.bytes() < size_t(a.bytesPerFrame) + lead && emptyFrames < kMaxEmptyFrames) {
        const uint8_t* pcm = nullptr;
        size_t bytes = 0;
        Status status = decoder.decodeFrame(&pcm, &bytes);
        if (status == Status::kOk) {
            s.pcmQueue.push(pcm, bytes);
            emptyFrames = bytes > 0 ? 0 : emptyFrames + 1;
        } else if (status == Status::kNeedMoreData && feedCompressed(s, decoder)) {
            fedAny = true;
        } else if (status != Status::kNeedMoreData || !decoder.finish()) {
            break;  // end of input, or a decoder error: whatever is queued is the rest
        }
    }
    if (!fedAny) return kReadFailed;
    s.pcmQueue.pop(nullptr, lead);
    *length = int64_t(s.pcmQueue.pop(a.sourceBuffer, size_t(a.bytesPerFrame)));
    return *length > 0 ? 0 : kNoMp3Audio;
}

int32_t readChunk(AviSource& s, const InputAnalysis& a, int64_t* length) {
    if (a.isMp3) return readCompressedChunk(s, a, s.mp3, length);
    if (a.usesTrackDecoder) return readCompressedChunk(s, a, s.track, length);
    return readPcmChunk(s, a, length);
}

// 8-bit samples become 16-bit, then every sample frame is repeated k times.
const int16_t* convertAndUpsample(const InputAnalysis& a, int64_t* length) {
    const uint8_t* data = a.sourceBuffer;
    if (!a.isMp3 && a.bitsPerSample == 8) {
        auto* wide = reinterpret_cast<int16_t*>(a.convertBuffer);
        for (int64_t i = 0; i < *length; ++i) wide[i] = int16_t((int(data[i]) - 128) * 256);
        data = a.convertBuffer;
        *length *= 2;
    }
    const int32_t k = a.upsamplingRatio;
    if (k > 1) {
        const size_t frameBytes = size_t(a.channels) * 2;
        const size_t frames = size_t(*length) / frameBytes;
        uint8_t* out = a.upsampleBuffer;
        for (size_t f = 0; f < frames; ++f) {
            for (int32_t r = 0; r < k; ++r, out += frameBytes)
                std::memcpy(out, data + f * frameBytes, frameBytes);
        }
        data = a.upsampleBuffer;
        *length = int64_t(frames * frameBytes) * k;
    }
    return reinterpret_cast<const int16_t*>(data);
}

const int16_t* resample(AviSource& s, const InputAnalysis& a, const int16_t* pcm, int64_t* length) {
    const int32_t frameBytes = a.channels * 2;
    int32_t frames = 0;
    const int16_t* out = s.resampler.convert(pcm, int32_t(*length / frameBytes), &frames);
    *length = int64_t(frames) * frameBytes;
    return out;
}

// At the end of the sound the resampler's filter still holds a few samples:
// they make one last chunk, then the end is reported.
int32_t drainResampler(AviSource& s, const InputAnalysis& a, int32_t endCode,
                       int32_t* framesCovered, int32_t* byteCount, const int16_t** buffer) {
    if (!a.resampleRate || s.resamplerDrained || s.firstChunk) return endCode;
    s.resamplerDrained = true;
    int32_t frames = 0;
    const int16_t* out = s.resampler.convert(nullptr, 0, &frames);
    if (frames <= 0) return endCode;
    if (buffer) *buffer = out;
    if (byteCount) *byteCount = frames * a.channels * 2;
    if (framesCovered) *framesCovered = 0;
    return 0;
}

}  // namespace

int32_t readAudio(int32_t, int32_t, int32_t* framesCovered, int32_t* byteCount,
                  const int16_t** buffer) {
    AviSource& s = aviSource();
    const InputAnalysis& a = inputAnalysis();
    if (byteCount) *byteCount = 0;
    if (!a.audioUsable || !s.audioSource || !a.sourceBuffer) return kReadFailed;
    if ((a.isMp3 && !s.mp3.isOpen()) || (a.usesTrackDecoder && !s.track.isOpen()) ||
        (a.resampleRate && !s.resampler.isOpen()))
        return kReadFailed;
    // The output pictures this sound spans, by its own clock.
    const int64_t before = outputFramesWithin(s.samplesDelivered, a.streamSampleRate);
    const int64_t sourceFrameBytes = int64_t(a.channels) * (a.bitsPerSample == 8 ? 1 : 2);
    const int16_t* pcm = nullptr;
    int64_t length = 0;
    // A resampler's filter holds the first samples back: read on until it gives sound.
    for (int tries = 0;; ++tries) {
        const int32_t rc = readChunk(s, a, &length);
        if (rc != 0) return drainResampler(s, a, rc, framesCovered, byteCount, buffer);
        s.firstChunk = false;
        s.samplesDelivered += length / sourceFrameBytes;
        pcm = convertAndUpsample(a, &length);
        if (a.resampleRate) pcm = resample(s, a, pcm, &length);
        if (!a.resampleRate || length > 0 || tries == kMaxEmptyFrames) break;
    }
    const int64_t after = outputFramesWithin(s.samplesDelivered, a.streamSampleRate);
    if (buffer) *buffer = pcm;
    if (byteCount) *byteCount = int32_t(length);
    if (framesCovered) *framesCovered = int32_t(after - before);
    return 0;
}

void initMp3Decoder() {
    AviSource& s = aviSource();
    const InputAnalysis& a = inputAnalysis();
    releaseMp3Decoder();
    if (!a.audioUsable) return;
    if (a.isMp3) s.mp3.open(a.streamSampleRate, a.channels);
    if (a.usesTrackDecoder && s.audioSource)
        s.track.open(s.audioSource->stream()->format(), s.audioSource->format(), nullptr);
    if (a.resampleRate) s.resampler.open(a.streamSampleRate, a.resampleRate, a.channels);
}

void releaseMp3Decoder() {
    AviSource& s = aviSource();
    s.mp3.close();
    s.track.close();
    s.resampler.close();
    s.pcmQueue.clear();
}

void resetAudioReader() {
    AviSource& s = aviSource();
    s.audioPosition = 0;
    s.samplesDelivered = 0;
    s.audioChunk = 0;
    s.resamplerDrained = false;
    s.firstChunk = true;
    s.compressedInputEnded = false;
    s.pcmQueue.clear();
}

}  // namespace morvane
