// Audio of the AVI source: one video frame's worth of 16-bit PCM per call,
// widened from 8 bits, decoded from MP3 and upsampled to the MPEG rate.
#include <algorithm>
#include <cstring>

#include "AVILib/avi_source.h"
#include "AVILib/avi_source_state.h"
#include "job/frame_timing.h"
#include "job/input_analysis.h"

namespace morvane {
namespace {

constexpr int32_t kReadFailed = 4;
constexpr int32_t kNoMp3Audio = 50;
constexpr size_t kMaxCompressedPiece = 1 << 16;
constexpr int kMaxEmptyFrames = 64;

// Reads the next PCM chunk into the source buffer; its length in *length.
int32_t readPcmChunk(AviSource& s, const InputAnalysis& a, int64_t* length) {
    s.audioPosition += s.firstChunk ? a.audioStartIndex : a.samplesPerFrame;
    int64_t samples = 0;
    if (!s.audioSource->read(s.audioPosition, a.samplesPerFrame, a.sourceBuffer, a.bytesPerFrame,
                             length, &samples))
        return kReadFailed;
    return 0;
}

// Feeds the decoder the next piece of compressed audio; false at the end of the stream.
bool feedMp3(AviSource& s) {
    if (s.compressedInputEnded) return false;
    s.compressedPiece.resize(kMaxCompressedPiece);
    int64_t samples = 0;
    int64_t bytes = s.audioSource->readPiece(s.audioPosition, s.compressedPiece.data(),
                                             int64_t(s.compressedPiece.size()), &samples);
    if (bytes <= 0 || !s.mp3.feed(s.compressedPiece.data(), size_t(bytes))) {
        s.compressedInputEnded = true;
        return false;
    }
    s.audioPosition += samples;
    return true;
}

// Decodes until one chunk of PCM is queued (or the audio ends), then pops it.
// Compressed data are read only as the decoder asks for them, so neither the
// decoder's input nor the queue grows over a long file.
int32_t readMp3Chunk(AviSource& s, const InputAnalysis& a, int64_t* length) {
    if (s.firstChunk) s.audioPosition = a.audioStartIndex;
    bool fedAny = !s.firstChunk;
    int emptyFrames = 0;  // guards against a decoder that keeps answering with nothing
    while (s.pcmQueue.bytes() < size_t(a.bytesPerFrame) && emptyFrames < kMaxEmptyFrames) {
        const uint8_t* pcm = nullptr;
        size_t bytes = 0;
        Mp3Decoder::Status status = s.mp3.decodeFrame(&pcm, &bytes);
        if (status == Mp3Decoder::Status::kOk) {
            s.pcmQueue.push(pcm, bytes);
            emptyFrames = bytes > 0 ? 0 : emptyFrames + 1;
        } else if (status == Mp3Decoder::Status::kNeedMoreData && feedMp3(s)) {
            fedAny = true;
        } else {
            break;  // end of input, or a decoder error: whatever is queued is the rest
        }
    }
    if (!fedAny) return kReadFailed;
    *length = int64_t(s.pcmQueue.pop(a.sourceBuffer, size_t(a.bytesPerFrame)));
    return *length > 0 ? 0 : kNoMp3Audio;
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

// Samples per second of the PCM as read, before any upsampling.
int64_t sourceClockRate(const AviSource& s, const InputAnalysis& a) {
    return s.audioSource ? int64_t(s.audioSource->format().nSamplesPerSec)
                         : int64_t(a.sourceSampleRate);
}

}  // namespace

int32_t readAudio(int32_t, int32_t, int32_t* framesCovered, int32_t* byteCount,
                  const int16_t** buffer) {
    AviSource& s = aviSource();
    const InputAnalysis& a = inputAnalysis();
    if (byteCount) *byteCount = 0;
    if (!a.audioUsable || !s.audioSource || !a.sourceBuffer) return kReadFailed;
    if (a.isMp3 && !s.mp3.isOpen()) return kReadFailed;
    int64_t length = 0;
    int32_t rc = a.isMp3 ? readMp3Chunk(s, a, &length) : readPcmChunk(s, a, &length);
    if (rc != 0) return rc;
    // The output pictures this sound spans, by its own clock.
    const int64_t before = outputFramesWithin(s.samplesDelivered, sourceClockRate(s, a));
    s.samplesDelivered += length / (int64_t(a.channels) * (a.bitsPerSample == 8 ? 1 : 2));
    const int64_t after = outputFramesWithin(s.samplesDelivered, sourceClockRate(s, a));
    const int16_t* pcm = convertAndUpsample(a, &length);
    if (buffer) *buffer = pcm;
    if (byteCount) *byteCount = int32_t(length);
    if (framesCovered) *framesCovered = int32_t(after - before);
    s.firstChunk = false;
    return 0;
}

void initMp3Decoder() {
    AviSource& s = aviSource();
    const InputAnalysis& a = inputAnalysis();
    s.mp3.close();
    if (!a.isMp3 || !a.audioUsable) return;
    int32_t rate =
        s.audioSource ? int32_t(s.audioSource->format().nSamplesPerSec) : a.sourceSampleRate;
    s.mp3.open(rate, a.channels);
}

void releaseMp3Decoder() {
    AviSource& s = aviSource();
    s.mp3.close();
    s.pcmQueue.clear();
}

void resetAudioReader() {
    AviSource& s = aviSource();
    s.audioPosition = 0;
    s.samplesDelivered = 0;
    s.firstChunk = true;
    s.compressedInputEnded = false;
    s.pcmQueue.clear();
}

}  // namespace morvane
