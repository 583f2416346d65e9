/*
 * Feeds synthetic PCM to the audio encoder, collects what it writes and reports, and measures the
 * result. encode() fills the shared EncodingRun, installs the fake source and the hooks, runs
 * EncodeAudio and reads the output file back. During the run the encoder pulls samples through
 * fakeReadAudio, which finds its source through a file-level pointer, so one run can be active at
 * a time. parseFrames then checks the bytes by their headers, while the decoder wrappers turn the
 * file into PCM that snrDb compares with the generated fixture.
 */
#include "audio_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/encode_audio.h"
#include "base/progress.h"
#include "base/source_call_table.h"
#include "job/encoding_run.h"
#include "job/input_analysis.h"
#include "job/presets.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test::audio {
namespace {

// The callbacks take no context argument, so file-level pointers carry the source, messages and
// progress list to them. They must be set before the hooks can fire.
FakeSource* currentSource = nullptr;
std::vector<std::string>* currentMessages = nullptr;

int32_t fakeReadAudio(int32_t, int32_t frame, int32_t* framesCovered, int32_t* byteCount,
                      const int16_t** buffer) {
    FakeSource& s = *currentSource;
    s.calls.push_back(frame);
    // The call is logged before this test, so `calls` also holds the failing request. A negative
    // failAtFrame turns the failure off.
    if (s.failAtFrame >= 0 && frame >= s.failAtFrame) return s.failStatus;
    const size_t chunkSamples = static_cast<size_t>(s.chunkBytes / 2);
    // The position comes from the frame number alone, so a source can be read again without a
    // rewind. With 7056-byte chunks and one frame per chunk, frame 3 starts at sample 3 * 3528 =
    // 10584.
    const size_t start = static_cast<size_t>(frame / s.framesCovered) * chunkSamples;
    if (start >= s.pcm.size()) return s.mp3 ? 50 : 4;
    *byteCount = static_cast<int32_t>(std::min(chunkSamples, s.pcm.size() - start) * 2);
    *buffer = s.pcm.data() + start;
    *framesCovered = s.framesCovered;
    return 0;
}

void collectMessage(const char* text) { currentMessages->push_back(text); }

std::vector<int32_t>* currentProgress = nullptr;
bool collectProgress(int32_t percent, int32_t) {
    currentProgress->push_back(percent);
    return true;
}

const morvane::SourceCallTable kFakeTable{nullptr, fakeReadAudio, nullptr};

uint32_t noise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low bits of a generator modulo 2^32 repeat after short cycles, so the lowest eight are
    // dropped.
    return state >> 8;
}

double uniform(uint32_t& state) { return (noise(state) & 0xFFFF) / 32768.0 - 1.0; }

// Clamping comes before the cast, so 40000 becomes 32767 instead of wrapping to a negative sample.
int16_t clip(double v) {
    return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

Decoded decode(const std::vector<std::string>& argv, const std::string& rawPath) {
    Decoded d;
    const CommandResult r = runCommand(argv);
    d.log = r.output;
    const std::string bytes = readFile(rawPath);
    d.pcm.resize(bytes.size() / 2);
    std::memcpy(d.pcm.data(), bytes.data(), d.pcm.size() * 2);
    // The exit code alone decides ok; log and pcm are filled in either case.
    d.ok = r.exitCode == 0;
    return d;
}

}  // namespace

void installFakeSource(FakeSource& source) {
    currentSource = &source;
    morvane::inputAnalysis().isMp3 = source.mp3 ? 1 : 0;
}

const morvane::SourceCallTable* fakeCallTable() { return &kFakeTable; }

bool EncodeOutcome::sawMessage(const std::string& part) const {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

EncodeOutcome encode(FakeSource& source, const EncodeSettings& settings, const std::string& path) {
    using namespace morvane;
    EncodingRun& run = encodingRun();
    // The preset goes first because the lines below replace parts of it with the test's settings.
    applyPreset(run.params, kMpeg1, 1, settings.mode != 3);
    run.params.audioMode = settings.mode;
    run.params.audioLayer = settings.layer;
    run.params.psychoacousticModel = settings.model;
    run.params.audioBitRateIndex = settings.bitRateIndex;
    run.params.audioErrorProtection = settings.errorProtection;
    run.params.verbose = 0;
    run.sampleRate = settings.sampleRate;
    run.stereo = settings.mode != 3;
    run.bitsPerSample = 16;
    const int32_t chunkSamples = source.chunkBytes / 2;
    // Rounds up so that a short last chunk counts: 27648 samples in chunks of 3528 make 8 chunks,
    // not 7.
    const int32_t chunks = int32_t((source.pcm.size() + chunkSamples - 1) / chunkSamples);
    run.startFrame = 0;
    run.frameCount = settings.frameCount >= 0 ? settings.frameCount : chunks * source.framesCovered;
    std::snprintf(run.audioStreamFileName, sizeof run.audioStreamFileName, "%s", path.c_str());
    // Static because the run still holds this address after encode() returns.
    static RunRecord record{};
    run.callbacks = &kFakeTable;
    run.record = &record;
    run.cancelRequested = settings.cancel;
    run.writeError = false;

    EncodeOutcome out;
    installFakeSource(source);
    currentMessages = &out.messages;
    currentProgress = &out.progress;
    setMessageSink(collectMessage);
    setProgressTarget(collectProgress, 0);
    out.ok = EncodeAudio();
    // The hooks write into `out`, a local, so they are removed before it is returned.
    setProgressTarget(nullptr, 0);
    setMessageSink(nullptr);
    currentSource = nullptr;
    if (path.rfind("/dev/", 0) != 0) {  // never read a device such as /dev/full
        const std::string bytes = readFile(path);
        out.bytes.assign(bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<FrameInfo> parseFrames(const std::vector<uint8_t>& b, bool* complete) {
    static const int kRates[2][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}};
    static const int kHz[3] = {44100, 48000, 32000};
    std::vector<FrameInfo> frames;
    size_t at = 0;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF || (b[at + 1] & 0xF8) != 0xF8) break;
        FrameInfo f{};
        f.offset = at;
        f.layer = 4 - ((b[at + 1] >> 1) & 3);
        f.protection = !(b[at + 1] & 1);
        f.bitRateIndex = b[at + 2] >> 4;
        f.samplingIndex = (b[at + 2] >> 2) & 3;
        f.padding = (b[at + 2] >> 1) & 1;
        f.mode = b[at + 3] >> 6;
        f.modeExtension = (b[at + 3] >> 4) & 3;
        // Index 0 gives no bit rate to compute a length from, and 15 would read past the end of a
        // kRates row.
        if ((f.layer != 1 && f.layer != 2) || f.bitRateIndex == 0 || f.bitRateIndex == 15 ||
            f.samplingIndex == 3)
            break;
        const int rate = kRates[f.layer - 1][f.bitRateIndex];
        f.length = f.layer == 2 ? size_t(144000 * rate / kHz[f.samplingIndex] + f.padding)
                                : size_t((12000 * rate / kHz[f.samplingIndex] + f.padding) * 4);
        frames.push_back(f);
        at += f.length;
    }
    // A cut last frame is still listed, but it pushes `at` past the end and clears the flag. An
    // empty stream counts as complete.
    if (complete) *complete = at == b.size();
    return frames;
}

// The second channel is 1% higher and shifted in phase, so the channels differ. The amplitudes add
// up to 0.55, which stays clear of clipping, and the fixed seed makes the result repeatable.
std::vector<int16_t> multiToneWithNoise(int32_t frames, int32_t channels, int32_t rate) {
    const double tones[5][2] = {
        {220, 0.20}, {1000, 0.15}, {3150, 0.10}, {7000, 0.05}, {12000, 0.03}};
    std::vector<int16_t> pcm(size_t(frames) * channels);
    uint32_t state = 12345;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            double v = 0;
            for (const auto& t : tones)
                v += t[1] * std::sin(2 * M_PI * t[0] * (1 + 0.01 * ch) * i / rate + ch);
            v += 0.02 * uniform(state);
            pcm[size_t(i) * channels + ch] = clip(v * 32767);
        }
    }
    return pcm;
}

std::vector<int16_t> recordingLike(int32_t frames, int32_t channels, int32_t rate) {
    // Plucked notes with harmonics, vibrato and decay, over a low-passed noise
    // bed; the two channels pan the notes differently.
    const double notes[6] = {196.0, 246.9, 293.7, 392.0, 329.6, 261.6};
    std::vector<int16_t> pcm(size_t(frames) * channels);
    uint32_t state = 777;
    double bed = 0;
    const int32_t noteLength = rate / 4;
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t note = (i / noteLength) % 6;
        const double t = double(i % noteLength) / rate;
        // A 5 ms attack, then a decay to about 22% by the end of the quarter-second note.
        const double envelope = std::min(1.0, t * 200) * std::exp(-t * 6);
        const double f = notes[note] * (1 + 0.004 * std::sin(2 * M_PI * 5 * i / rate));
        double tone = 0;
        for (int h = 1; h <= 8; ++h) tone += std::sin(2 * M_PI * f * h * i / rate) / (h * h);
        bed = 0.97 * bed + 0.03 * uniform(state);
        for (int32_t ch = 0; ch < channels; ++ch) {
            const double pan = ch == 0 ? 0.4 + 0.1 * note : 1.0 - 0.1 * note;
            pcm[size_t(i) * channels + ch] =
                clip((0.45 * pan * envelope * tone + 0.3 * bed) * 32767);
        }
    }
    return pcm;
}

Decoded decodeWithFfmpeg(const std::string& path, const std::string& rawPath) {
    return decode({"ffmpeg", "-v", "error", "-nostdin", "-err_detect", "crccheck", "-i", path, "-f",
                   "s16le", "-y", rawPath},
                  rawPath);
}

Decoded decodeWithMpg123(const std::string& path, const std::string& rawPath) {
    return decode({"mpg123", "-q", "-O", rawPath, path}, rawPath);
}

double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
             int32_t channels) {
    const int64_t frames = int64_t(reference.size()) / channels;
    const int64_t decodedFrames = int64_t(decoded.size()) / channels;
    // Starting at 2048 keeps i + lag at 448 or more for the lags searched. A perfect match returns
    // 200 instead of dividing by zero.
    auto error = [&](int64_t lag, int64_t step) {
        double signal = 0, noise = 0;
        for (int64_t i = 2048; i + lag < decodedFrames && i < frames - 2048;
             i += step) {  // |lag| < 2048
            for (int32_t ch = 0; ch < channels; ++ch) {
                const double r = reference[size_t(i * channels + ch)];
                const double d = decoded[size_t((i + lag) * channels + ch)];
                signal += r * r;
                noise += (r - d) * (r - d);
            }
        }
        return noise > 0 ? 10 * std::log10(signal / noise) : 200.0;
    };
    int64_t bestLag = 0;
    double best = -1e9;
    for (int64_t lag = -1600; lag <= 1600; ++lag) {
        // Looking at every 16th frame keeps the 3201 trials cheap; the winning lag is then
        // measured again over every frame.
        const double s = error(lag, 16);
        if (s > best) {
            best = s;
            bestLag = lag;
        }
    }
    return error(bestLag, 1);
}

}  // namespace kavelo::test::audio
