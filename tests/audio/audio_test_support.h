// Shared pieces of the audio tests: a fake PCM source behind readAudio, a
// one-call encoder run, a frame parser and independent decoding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/settings_record.h"
#include "base/source_call_table.h"

namespace kavelo::test::audio {

// Serves interleaved PCM in chunks, like the AVI source: one chunk per
// source frame, `framesCovered` frames per chunk.
struct FakeSource {
    std::vector<int16_t> pcm;  // interleaved
    int32_t channels = 2;
    int32_t chunkBytes = 7056;  // 44.1 kHz stereo at 25 frames/s
    int32_t framesCovered = 1;
    bool mp3 = false;          // ends with status 50 instead of by frame count
    int32_t failAtFrame = -1;  // returns failStatus from this frame on
    int32_t failStatus = 4;
    std::vector<int32_t> calls;  // frame indices asked for
};

struct EncodeSettings {
    int32_t sampleRate = 44100;
    int32_t mode = 0;  // 0 stereo, 1 joint, 2 dual, 3 single
    int32_t layer = 2;
    int32_t model = 2;
    int32_t bitRateIndex = 11;
    int32_t errorProtection = 0;
    int32_t frameCount = -1;  // job frames; -1: every chunk of the PCM
    bool cancel = false;      // a cancellation request before the stage starts
};

struct EncodeOutcome {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::vector<std::string> messages;  // texts handed to the message hook
    std::vector<int32_t> progress;      // values handed to the progress callback
    bool sawMessage(const std::string& part) const;
};

// Makes readAudio serve this source (for runs driven by the encoding run).
void installFakeSource(FakeSource& source);
const morvane::SourceCallTable* fakeCallTable();

EncodeOutcome encode(FakeSource& source, const EncodeSettings& settings, const std::string& path);

struct FrameInfo {
    size_t offset, length;
    int32_t layer, protection, bitRateIndex, samplingIndex, padding, mode, modeExtension;
};
// Walks the frames by their headers; stops at the first byte that is not a
// valid header (`complete` tells whether it reached the end exactly).
std::vector<FrameInfo> parseFrames(const std::vector<uint8_t>& bytes, bool* complete);

// PCM fixtures, interleaved.
std::vector<int16_t> multiToneWithNoise(int32_t frames, int32_t channels, int32_t rate);
std::vector<int16_t> recordingLike(int32_t frames, int32_t channels, int32_t rate);

struct Decoded {
    bool ok = false;
    std::string log;
    std::vector<int16_t> pcm;
};
// ffmpeg with CRC checking, or mpg123; both to interleaved 16-bit PCM.
Decoded decodeWithFfmpeg(const std::string& path, const std::string& rawPath);
Decoded decodeWithMpg123(const std::string& path, const std::string& rawPath);

// SNR in dB of decoded against reference (interleaved, same channel count),
// at the decoder delay (searched, +-1600 samples) that gives the best match.
double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
             int32_t channels);

}  // namespace kavelo::test::audio
