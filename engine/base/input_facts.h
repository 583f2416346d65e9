// Facts about the job's input, filled by the job's analysis (SetInputFile) and
// read by the source (the AVI reader or, for other files, the container
// source), the job and the audio input.
#pragma once
#include <cstdint>

#include "base/settings_record.h"

namespace morvane {

struct InputAnalysis {
    char inputPath[kPathBytes];
    char outputName[kPathBytes];  // default: input path without its extension + ".mpg"
    int32_t videoUsable, audioUsable, analysed;
    int32_t usesFallbackReader;  // frames come from the streaming fallback reader
    int32_t containerSource;     // not an AVI: read through libavformat

    // Pictures: a container source's size is the displayed one (turned by its
    // display matrix); its duration is the pictures' display time.
    double displayAspect;  // 0: taken from the size
    int64_t durationMicroseconds;
    int32_t interlaced, topFieldFirst;

    int32_t firstFrame;  // the video stream's start index
    int32_t lastFrame;   // last decodable frame index
    int32_t frameCount;  // the file's length in frames
    int64_t promisedFrames;  // the length its header claims; more when the file was cut short
    // A container file cut short: where its pictures end and where its header
    // says they end (both 0 when it is whole).
    int64_t endsAtMicroseconds, promisedMicroseconds;
    int32_t width, height;
    int32_t bitsPerPixel;  // 8, 16, 24 or 32
    double frameRateFactor;
    uint32_t fileRate, fileScale;    // frame rate of the file header
    uint32_t videoRate, videoScale;  // frame rate of the video stream header

    int32_t audioFormatTag;
    int32_t channels;          // of the PCM as read: 1 or 2 (more are down-mixed to 2)
    int32_t streamSampleRate;  // the stream's declared rate
    int32_t sourceSampleRate;  // the rate the upsampling starts from (see upsamplingRatio)
    int32_t bitsPerSample;     // 16 for MP3 and decoded sound
    int32_t isMp3;
    int32_t usesTrackDecoder;  // neither PCM nor MP3: decoded with libavcodec
    int32_t audioDecodable;    // the sound can be read; audioUsable also needs a fitting rate
    int32_t resampleRate;      // 0: the whole-number upsampling; else resampled to this rate
    char audioProblem[192];    // why sound that the file has cannot be used; empty otherwise
    int32_t audioStartIndex;
    // Sample frames (at the stream's rate) the sound runs before the first picture
    // is shown, when a decoder's B-frame delay shows it that late: left out, so
    // that the sound starts with the first picture.
    int32_t soundLead;
    int32_t samplesPerFrame;  // per video frame
    int32_t soundFrames;      // frames of samplesPerFrame covering the sound: a job's length without video
    int32_t bytesPerFrame;
    int32_t upsamplingRatio;
    uint8_t* sourceBuffer;    // bytesPerFrame
    uint8_t* upsampleBuffer;  // ratio x bytesPerFrame, doubled for 8-bit sources
    uint8_t* convertBuffer;   // 2 x bytesPerFrame, 8-bit sources only
};

InputAnalysis& inputAnalysis();

// Largest PCM chunk (bytes per video frame) the analysis accepts, so that no
// header can ask for an absurd audio buffer.
constexpr int32_t kMaxAudioBytesPerFrame = 1 << 24;

}  // namespace morvane
