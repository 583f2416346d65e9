// SetInputFile's analysis of the AVI input: stream facts, the frame-rate
// factor, the audio upsampling ratio and buffers, the default output name.
#include "job/input_analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AVILib/audio_track_decoder.h"
#include "AVILib/rate_check.h"
#include "base/frame_timing.h"
#include "base/job_info.h"
#include "base/progress.h"
#include "container_source/container_source.h"
#include "job/avi_source.h"
#include "job/avi_source_state.h"
#include "job/job_source.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "pipeline/file_checks.h"

namespace morvane {
namespace {

// The default name and its terminating zero must both fit in the record's field.
constexpr size_t kRunRecordNameBytes = sizeof(RunRecord::outputName);
// Frames tried when looking back from the end for the last decodable one.
constexpr int kLastFrameProbes = 256;
constexpr int64_t kStampRoundingUs = 1000;

// The default output name: the input without its extension, plus ".mpg". Only a
// '.' in the last path component starts an extension.
bool makeDefaultOutputName(InputAnalysis& a) {
    const char* slash = std::strrchr(a.inputPath, '/');
    const char* dot = std::strrchr(a.inputPath, '.');
    // In "/a.b/clip" the last dot comes before the last slash, so the whole path is kept and the
    // name becomes "/a.b/clip.mpg".
    size_t base =
        dot && (!slash || dot > slash) ? size_t(dot - a.inputPath) : std::strlen(a.inputPath);
    // Four characters of extension and the terminating zero must still fit, so a base of
    // kRunRecordNameBytes - 5 characters is the longest accepted.
    if (base + 4 >= kRunRecordNameBytes) {
        postDiagnostic("Output file name would be longer than %zu bytes", kRunRecordNameBytes - 1);
        return false;
    }
    std::memcpy(a.outputName, a.inputPath, base);
    // Five bytes: the extension with its terminating zero.
    std::memcpy(a.outputName + base, ".mpg", 5);
    return true;
}

// Frame rate of the file header; a header without one falls back to the video
// stream's rate, then to 25 frames/s.
void readFileRate(InputAnalysis& a, const AviSource& s) {
    const AVIMainHeader& h = s.file->mainHeader();
    if (h.dwMicroSecPerFrame > 0) {
        // The rate is kept as a fraction to avoid rounding: 40000 microseconds per frame gives
        // 1000000/40000, which is 25 frames/s.
        a.fileRate = 1000000, a.fileScale = h.dwMicroSecPerFrame;
    } else if (s.videoStream && s.videoStream->header().dwRate && s.videoStream->header().dwScale) {
        a.fileRate = s.videoStream->header().dwRate, a.fileScale = s.videoStream->header().dwScale;
    } else {
        a.fileRate = 25, a.fileScale = 1;
    }
}

bool isSupportedBitmap(const PackedBitmap& b) {
    uint16_t bits = b.header.biBitCount;
    return b.header.biCompression == kBiRgb &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Steps the last frame back while it cannot be decoded. False when none is
// left at or above the first frame; a file of one decodable frame has one.
bool findLastDecodableFrame(InputAnalysis& a, AviSource& s) {
    // lastFrame counts in stream numbers, which begin at start(), while the frame getter counts
    // from 0; hence the subtraction below.
    const int64_t start = s.videoStream->start();
    for (int probes = 0; a.lastFrame >= 0 && a.lastFrame >= a.firstFrame; ++probes) {
        // Bounds the work on a file with a long damaged tail: after 256 failed frames the video
        // counts as undecodable.
        if (probes == kLastFrameProbes) return false;
        if (s.frameGetter->getFrame(a.lastFrame - start)) return true;
        --a.lastFrame;
    }
    return false;
}

// Fills the video facts and sets videoUsable only at the end, after every check has passed.
// analyseAudio reads these facts for the sound lead, so it has to run later.
bool analyseVideo(InputAnalysis& a, AviSource& s) {
    const AVIReadStream& v = *s.videoStream;
    // The rate is checked before dwScale serves as a divisor below.
    if (const std::string problem = videoRateProblem(v.header().dwRate, v.header().dwScale);
        !problem.empty()) {
        postMessage("Cannot convert %s: %s.", a.inputPath, problem.c_str());
        return false;
    }
    // Hundredths of a frame per second, truncated: 30000/1001 gives 2997.
    const int64_t fps100 = int64_t(v.header().dwRate) * 100 / v.header().dwScale;
    // The frame numbers are stored in 32 bits, so a stream whose last number does not fit is
    // refused before the casts.
    if (v.start() + v.length() - 1 > INT32_MAX) return false;
    a.firstFrame = int32_t(v.start());
    a.lastFrame = int32_t(v.start() + v.length() - 1);
    a.frameCount = int32_t(v.length());
    // The header may promise more frames than the stream holds; endsShort compares this larger
    // count with frameCount.
    a.promisedFrames = std::max<int64_t>(v.length(), v.header().dwLength);
    if (s.fallbackReader) {
        // The reader's own size replaces the one from the stream format only where it is positive,
        // since that format may have been unreadable.
        if (s.fallbackReader->width() > 0) a.width = s.fallbackReader->width();
        if (s.fallbackReader->height() > 0) a.height = s.fallbackReader->height();
        a.bitsPerPixel = 32;
    } else {
        // The first picture must decode to an uncompressed bitmap of a supported depth; its header
        // also supplies the bits per pixel.
        const PackedBitmap* first = s.frameGetter->getFrame(0);
        if (!first || !isSupportedBitmap(*first)) return false;
        bool topFirst = true;
        a.interlaced = s.frameGetter->interlaced(&topFirst);
        a.topFieldFirst = topFirst;
        a.bitsPerPixel = first->header.biBitCount;
        if (!findLastDecodableFrame(a, s)) return false;
    }
    // Comes after the fallback reader has had its chance to supply a size.
    if (a.width <= 0 || a.height <= 0) return false;
    a.videoRate = v.header().dwRate;
    a.videoScale = v.header().dwScale;
    a.frameRateFactor = frameRateFactor(int32_t(std::min<int64_t>(fps100, INT32_MAX)));
    a.usesFallbackReader = s.fallbackReader != nullptr;
    a.videoUsable = 1;
    return true;
}

// Sizes the buffers from bytesPerFrame and upsamplingRatio, which the caller must have set, after
// freeing the earlier ones. 8-bit PCM needs twice the room because it is widened to 16 bits. For
// 8-bit mono at 11025 Hz and 25 frames/s, a frame is 441 bytes; with ratio 4 the upsampling buffer
// takes 4 x 441 x 2 = 3528 bytes and the conversion buffer 882.
bool allocateAudioBuffers(InputAnalysis& a) {
    const bool eightBit = !a.isMp3 && a.bitsPerSample == 8;
    a.sourceBuffer = static_cast<uint8_t*>(std::calloc(size_t(a.bytesPerFrame), 1));
    if (a.upsamplingRatio > 1) {
        size_t bytes = size_t(a.upsamplingRatio) * size_t(a.bytesPerFrame) * (eightBit ? 2 : 1);
        a.upsampleBuffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
    }
    if (eightBit)
        a.convertBuffer = static_cast<uint8_t*>(std::calloc(size_t(a.bytesPerFrame) * 2, 1));
    bool ok = a.sourceBuffer && (a.upsamplingRatio == 1 || a.upsampleBuffer) &&
              (!eightBit || a.convertBuffer);
    // One failed allocation releases the others too, so the job holds either the full set or none.
    if (!ok) freeAudioBuffers();
    return ok;
}

__attribute__((format(printf, 2, 3))) void setAudioProblem(InputAnalysis& a, const char* format,
                                                           ...) {
    va_list args;
    va_start(args, format);
    // Text longer than the field is cut, and the result stays zero-terminated.
    std::vsnprintf(a.audioProblem, sizeof a.audioProblem, format, args);
    va_end(args);
}

// How the sound is read: 8/16-bit PCM and MP3 by the engine itself, the rest
// through libavcodec. False (with the reason) when nothing can read it.
bool chooseAudioRoute(InputAnalysis& a, const std::vector<uint8_t>& format, const WaveFormat& wf) {
    const int32_t bytesPerSample = wf.wBitsPerSample == 16 ? 2 : 1;
    const bool upToStereo = wf.nChannels == 1 || wf.nChannels == 2;
    if (wf.wFormatTag == kWaveFormatPcm && upToStereo &&
        (wf.wBitsPerSample == 8 || wf.wBitsPerSample == 16)) {
        // 16-bit stereo must have a block alignment of 4. A mismatch is refused here and is not
        // handed on to the track decoder.
        if (wf.nBlockAlign != wf.nChannels * bytesPerSample) {
            setAudioProblem(a, "the PCM sound's block alignment %d does not match its format",
                            wf.nBlockAlign);
            return false;
        }
        a.bitsPerSample = wf.wBitsPerSample;
        a.channels = wf.nChannels;
        return true;
    }
    if (wf.wFormatTag == kWaveFormatMp3 && upToStereo) {
        a.isMp3 = 1;
        // MP3 decodes to 16-bit samples, so the later size sums treat it as 16-bit sound whatever
        // the header says.
        a.bitsPerSample = 16;
        a.channels = wf.nChannels;
        return true;
    }
    std::string why;
    if (!canDecodeAudio(format, wf, &why)) {
        setAudioProblem(a, "%s", why.empty() ? "the sound cannot be decoded" : why.c_str());
        return false;
    }
    a.usesTrackDecoder = 1;
    a.bitsPerSample = 16;
    // Mono stays mono; any other channel count is delivered as stereo.
    a.channels = wf.nChannels == 1 ? 1 : 2;
    return true;
}

// Frames of samplesPerFrame that cover the sound, from its bytes and byte rate
// (exact for PCM and constant-rate formats).
int32_t framesCoveringSound(const AVIAudioSource& source, const WaveFormat& wf,
                            int64_t samplesPerFrame) {
    // Rounds up twice, to whole samples and then to whole frames. At 44100 Hz and 176400 bytes/s,
    // 441000 bytes are 2 whole seconds and 88200 bytes over: 88200 + 22050 = 110250 samples. With
    // 1764 samples per frame that is 62.5, so 63 frames. The rate must not be zero, which
    // analyseAudio has checked.
    const uint64_t byteRate = wf.nAvgBytesPerSec, rate = wf.nSamplesPerSec;
    if (byteRate == 0 || samplesPerFrame <= 0) return 0;
    const uint64_t bytes = uint64_t(std::max<int64_t>(source.length(), 0)) *
                           uint64_t(source.stream()->blockSize());
    // samples = ceil(bytes x rate / byteRate), in two parts that cannot overflow
    const uint64_t whole = bytes / byteRate, rest = bytes % byteRate;
    // Tested by division, because the product itself could overflow.
    if (whole > uint64_t(INT64_MAX) / rate) return INT32_MAX;
    const uint64_t samples = whole * rate + (rest * rate + byteRate - 1) / byteRate;
    const uint64_t frames = (samples + uint64_t(samplesPerFrame) - 1) / uint64_t(samplesPerFrame);
    return int32_t(std::min<uint64_t>(frames, INT32_MAX));
}

// The sound that plays before the first picture is shown, in sample frames:
// the video's display delay in frames at the video stream's rate.
int32_t soundBeforeFirstPicture(const InputAnalysis& a, const AviSource& s) {
    if (!a.videoUsable || !s.frameGetter || a.videoRate == 0) return 0;
    const int64_t delay = s.frameGetter->displayDelay();
    const int64_t den = int64_t(a.videoRate);
    // Adding den / 2 rounds to the nearest sample. A delay of one frame at 25 frames/s and 48000
    // Hz is 1920 samples.
    const int64_t samples = (delay * a.streamSampleRate * a.videoScale + den / 2) / den;
    return int32_t(std::clamp<int64_t>(samples, 0, INT32_MAX));
}

// Audio that cannot be used leaves the job video-only; it never fails the analysis.
void analyseAudio(InputAnalysis& a, const AviSource& s) {
    if (!s.audioSource) {
        // A file without a sound stream gets no message; one with a stream that yielded no source
        // does.
        if (s.audioStream) setAudioProblem(a, "the sound's format cannot be read");
        return;
    }
    const std::vector<uint8_t>& format = s.audioSource->stream()->format();
    const WaveFormat& wf = s.audioSource->format();
    if (format.size() > 256) {
        setAudioProblem(a, "the sound's format block is longer than 256 bytes");
        return;
    }
    if (wf.nSamplesPerSec == 0 || wf.nSamplesPerSec > INT32_MAX) {
        setAudioProblem(a, "the sound has no usable sample rate");
        return;
    }
    if (s.audioSource->length() <= 0) {
        setAudioProblem(a, "the sound track holds no samples");
        return;
    }
    if (!chooseAudioRoute(a, format, wf)) return;
    a.audioFormatTag = wf.wFormatTag;
    a.streamSampleRate = int32_t(wf.nSamplesPerSec);
    // Samples in one frame at the file's rate, truncated: 44100 Hz at 25 frames/s gives 1764.
    // readFileRate must have run, since fileRate is the divisor.
    const int64_t samples = int64_t(wf.nSamplesPerSec) * a.fileScale / a.fileRate;
    const int64_t bytes = samples * a.channels * (a.bitsPerSample == 16 ? 2 : 1);
    // Zero samples means a sound rate below the frame rate; too many bytes means very slow frames
    // or a very high sound rate.
    if (samples <= 0 || bytes > kMaxAudioBytesPerFrame) {
        setAudioProblem(a, "the sound does not fit the video's frame rate");
        return;
    }
    a.samplesPerFrame = int32_t(samples);
    a.soundFrames = framesCoveringSound(*s.audioSource, wf, samples);
    a.bytesPerFrame = int32_t(bytes);
    a.audioStartIndex = int32_t(std::clamp<int64_t>(s.audioSource->firstSample(), 0, INT32_MAX));
    // Needs streamSampleRate, set above, and the video facts from analyseVideo.
    a.soundLead = soundBeforeFirstPicture(a, s);
    // Set last, and independent of the preset: planAudio starts from this flag each time and
    // decides audioUsable.
    a.audioDecodable = 1;
}

bool analyseOpenFile(InputAnalysis& a, AviSource& s) {
    readFileRate(a, s);
    int32_t w = 0, h = 0;
    // An unreadable picture size is fatal only without a fallback reader, which can report its own
    // size in analyseVideo. A file with no video stream passes on to the sound.
    if (s.videoStream && !streamPictureSize(*s.videoStream, &w, &h) && !s.fallbackReader)
        return false;
    a.width = w, a.height = h;
    a.frameRateFactor = 1.0;
    if (s.videoStream && !analyseVideo(a, s)) return false;
    analyseAudio(a, s);
    return true;
}

// Output pictures that last `us` microseconds; a stamp rounded up by up to a
// millisecond adds none.
int64_t framesLasting(int64_t us) {
    const FrameTiming& t = frameTiming();
    const int64_t rounded = std::max<int64_t>(us - kStampRoundingUs, 0);
    const int64_t den = int64_t(t.outputScale) * 1000000;
    // Divides rounding up, in 128 bits because the product of duration and rate may exceed 64. At
    // 25 frames/s a stamp of 1001000 us is cut to 1000000 and gives 25 frames; without the cut it
    // would give 26.
    return int64_t((__extension__(__int128) rounded * t.outputRate + den - 1) / den);
}

// A container's sound, read a picture's worth at a time at the resampled rate.
void planContainerSound(InputAnalysis& a) {
    const FrameTiming& t = frameTiming();
    // The added 1 makes room for a fractional count: 48000 Hz at 30000/1001 pictures/s is 1601.6
    // samples, so 1602. An exact count gets one spare sample.
    a.samplesPerFrame = int32_t(int64_t(a.resampleRate) * t.outputScale / t.outputRate + 1);
    // Two bytes for each 16-bit sample.
    a.bytesPerFrame = a.samplesPerFrame * a.channels * 2;
    a.soundFrames = int32_t(std::min<int64_t>(framesLasting(a.durationMicroseconds), INT32_MAX));
}

}  // namespace

// Starts from an empty analysis, picks the AVI or container route, then derives the timing and
// sound plan from the current settings. Only facts are kept: the streams are closed again before
// it returns, on success or failure.
bool analyseInput(const char* path) {
    closeStreams();
    // Must precede the reset below, which would otherwise lose the buffer pointers and leak them.
    freeAudioBuffers();
    InputAnalysis& a = inputAnalysis();
    a = InputAnalysis{};
    if (!path) return false;
    // The bounded scan reads at most kPathBytes bytes, so an unterminated path is caught as too
    // long.
    const size_t length = strnlen(path, kPathBytes);
    if (length == 0 || length >= kPathBytes) {
        postDiagnostic("Input file name is empty or longer than %d bytes", kPathBytes - 1);
        return false;
    }
    std::memcpy(a.inputPath, path, length + 1);
    if (!makeDefaultOutputName(a)) return false;
    // A FIFO or device would block the reader or never end.
    if (const std::string problem = kavelo::pipeline::inputProblem(path); !problem.empty()) {
        postMessage("Cannot read %s: %s.", path, problem.c_str());
        return false;
    }

    // selectJobSource also records the choice that later jobSource() calls use.
    bool ok = selectJobSource(path) ? openStreams() && analyseOpenFile(a, aviSource())
                                    : analyseContainer(a);
    closeStreams();
    if (!ok) {
        freeAudioBuffers();
        a.videoUsable = a.audioUsable = 0;
        return false;
    }
    a.analysed = 1;
    // The output timing comes first because planContainerSound reads it.
    timeOutputFrames(jobState().settings);
    // The result is ignored on purpose: sound that does not suit the preset leaves audioProblem
    // set and the input still counts as analysed.
    planAudio(jobState().settings.videoType);
    return true;
}

int32_t discSampleRate(int32_t videoType) {
    if (videoType == kVideoCd || videoType == kSuperVcd) return 44100;
    return videoType == kDvd ? 48000 : 0;
}

// Can be repeated for another preset, because it recomputes everything from the decoded facts and
// drops the earlier buffers first.
bool planAudio(int32_t videoType) {
    InputAnalysis& a = inputAnalysis();
    freeAudioBuffers();
    a.audioUsable = 0;
    a.resampleRate = 0;
    if (!a.audioDecodable) return false;
    int32_t rate = a.streamSampleRate;
    // Also replaces rate with the exact source rate that fits the ratio; the branches that
    // resample put the stream's own rate back.
    int32_t ratio = upsamplingRatio(&rate);
    const int32_t disc = discSampleRate(videoType);
    // Without a disc rate, 22050 Hz goes to 44100 and 96000 Hz, which has no upsampling ratio,
    // goes to 48000.
    if (a.containerSource) {
        // Decoded sound is always resampled: to the disc's rate or the nearest MPEG rate.
        a.resampleRate = disc ? disc : ratio >= 1 ? ratio * rate : 48000;
        ratio = 1;
        rate = a.streamSampleRate;
        planContainerSound(a);
    } else if (disc != 0 && (ratio < 1 || ratio * rate != disc)) {
        // 22050 Hz for a 44100 Hz disc is simply doubled and does not come here. 16000 Hz for DVD
        // does, because the search stops at 2 x 16000 = 32000 before it tries 48000.
        a.resampleRate = disc;  // the disc allows only its own rate
        ratio = 1;
        rate = a.streamSampleRate;
    } else if (ratio < 1) {
        setAudioProblem(a, "%d Hz sound is not a whole fraction of 32000, 44100 or 48000 Hz",
                        a.streamSampleRate);
        return false;
    }
    a.upsamplingRatio = ratio;
    a.sourceSampleRate = rate;
    // Comes after planContainerSound, which changes bytesPerFrame, and after the ratio is stored.
    if (!allocateAudioBuffers(a)) {
        setAudioProblem(a, "there is no memory for the sound buffers");
        return false;
    }
    // Clears the reason that an earlier preset may have left.
    a.audioProblem[0] = '\0';
    a.audioUsable = 1;
    return true;
}

// Tries the targets in rising order and takes the first one that is a whole multiple within 0.001.
// For 11024 Hz, 32000 gives 2.903 and fails, while 44100 gives 4.0004, so the ratio is 4 and the
// rate becomes 11025. On failure *sourceRate is unchanged.
int32_t upsamplingRatio(int32_t* sourceRate) {
    if (!sourceRate || *sourceRate <= 0) return -1;
    for (int32_t target : {32000, 44100, 48000}) {
        const double q = double(target) / *sourceRate;
        const double c = std::ceil(q), f = std::floor(q), d = c - q;
        const double distance = d > 0.5 ? q - f : d;
        const double ratio = d > 0.5 ? f : c;
        // A huge source rate brings the quotient close to 0, which is also near a whole number;
        // requiring at least 1 prevents a division by zero.
        if (distance < 0.001 && ratio >= 1) {
            *sourceRate = target / int32_t(ratio);
            return int32_t(ratio);
        }
    }
    return -1;
}

// Rates near 10 give 3, near 12 or 15 give 2, and near 24, 25 or from 29.51 up give 1. Others get
// the plain quotient to 30: 2000 gives 1.5. Zero or less gives 1.
double frameRateFactor(int32_t fps100) {
    if (fps100 >= 951 && fps100 <= 1009) return 3.0;
    if ((fps100 >= 1150 && fps100 <= 1274) || (fps100 >= 1451 && fps100 <= 1549)) return 2.0;
    if ((fps100 >= 2351 && fps100 <= 2549) || fps100 >= 2951) return 1.0;
    return fps100 > 0 ? 3000.0 / fps100 : 1.0;
}

int32_t outputFrameCount() {
    const InputAnalysis& a = inputAnalysis();
    if (!a.videoUsable) return 0;
    if (a.containerSource) return int32_t(std::max<int64_t>(framesLasting(a.durationMicroseconds), 1));
    // Counts up to the last decodable frame, so an unreadable tail adds no output.
    const int64_t n = outputFramesCovering(int64_t(a.lastFrame) - a.firstFrame + 1);
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

bool filmPulldown(const SettingsRecord& s) {
    const InputAnalysis& a = inputAnalysis();
    if (!a.videoUsable || a.interlaced || !a.videoRate || !a.videoScale) return false;
    // Pulldown flags need an MPEG-2 picture, and frame_rate_code 4 is 30000/1001.
    if (s.videoType < kMpeg2 || s.frameRateCode != 4) return false;
    const double fps = double(a.videoRate) / a.videoScale;
    return std::fabs(fps - 24000.0 / 1001) < 0.01 || std::fabs(fps - 24) < 0.01;
}

void timeOutputFrames(const SettingsRecord& s) {
    const InputAnalysis& a = inputAnalysis();
    // The output rate is set before the source rate, which may be copied from it below.
    setOutputFrameRateCode(filmPulldown(s) ? 1 : s.frameRateCode);  // code 1: 24000/1001
    const FrameTiming& t = frameTiming();
    // A stream without a rate plays at the output rate.
    if (a.videoRate && a.videoScale)
        setSourceFrameRate(a.videoRate, a.videoScale);
    else
        setSourceFrameRate(t.outputRate, t.outputScale);
}

// Writes the two results only when it returns true. A promised duration in microseconds takes
// precedence over the frame counts; otherwise 250 frames of a promised 500 at 25 frames/s give 10
// and 20 seconds.
bool endsShort(double* seconds, double* promisedSeconds) {
    const InputAnalysis& a = inputAnalysis();
    if (a.promisedMicroseconds > 0) {
        *seconds = double(a.endsAtMicroseconds) / 1e6;
        *promisedSeconds = double(a.promisedMicroseconds) / 1e6;
        return true;
    }
    if (a.promisedFrames <= a.frameCount || !a.videoRate) return false;
    *seconds = double(a.frameCount) * a.videoScale / a.videoRate;
    *promisedSeconds = double(a.promisedFrames) * a.videoScale / a.videoRate;
    return true;
}

void freeAudioBuffers() {
    InputAnalysis& a = inputAnalysis();
    std::free(a.sourceBuffer);
    std::free(a.upsampleBuffer);
    std::free(a.convertBuffer);
    // Cleared pointers make a repeated call harmless, since free does nothing with null.
    a.sourceBuffer = a.upsampleBuffer = a.convertBuffer = nullptr;
}

}  // namespace morvane

namespace morvane {

// The tests run from special to general: film first, then progressive sources, then the conditions
// under which interlaced fields can survive. Failing one of those conditions means deinterlacing.
int32_t fieldOrderFor(const PicturePlan& plan, const SettingsRecord& s) {
    const InputAnalysis& a = inputAnalysis();
    const int32_t videoType = s.videoType;
    if (filmPulldown(s)) return kFieldsFilm;
    // A progressive AVI is coded as the preset says, as it always was.
    if (!a.interlaced) return a.containerSource ? kFieldsProgressive : kFieldsAsPreset;
    const int32_t progressive = kFieldsProgressive;  // deinterlaced
    if (videoType < kMpeg2) return progressive;
    const FrameTiming& t = frameTiming();
    // Cross-multiplied in 64 bits, so equal fractions compare equal without rounding.
    const bool sameRate = a.videoRate && a.videoScale &&
                          uint64_t(a.videoRate) * t.outputScale == uint64_t(t.outputRate) * a.videoScale;
    // Vertical scaling would blend lines of both fields; a change of width alone does no harm.
    const bool sameLines = plan.height == a.height && (!plan.scale || plan.activeHeight == plan.height);
    if (!sameRate || !sameLines) return progressive;
    return a.topFieldFirst ? kFieldsTopFirst : kFieldsBottomFirst;
}

}  // namespace morvane
