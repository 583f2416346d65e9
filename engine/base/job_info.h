// What the MPEG job hands to the encoding run.
#pragma once
#include <cstdint>

namespace morvane {

// How an MPEG-2 picture's fields are coded: as the preset says, or the source's own.
enum FieldOrder : int32_t {
    kFieldsAsPreset = 0,
    kFieldsProgressive = 1,  // progressive frames (a progressive or deinterlaced source)
    kFieldsTopFirst = 2,
    kFieldsBottomFirst = 3,
    kFieldsFilm = 4,  // progressive film pictures with 2:3 pulldown flags (29.97 display)
};

struct JobInfo {
    int32_t videoPresent;
    int32_t audioPresent;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t sampleRate;     // after upsampling: 32000, 44100 or 48000
    int32_t bitsPerSample;  // 16 (8-bit sources are widened)
    int32_t stereo;
    int32_t wideScreen;  // the picture is coded 16:9 (a DVD of a wide source)
    int32_t fieldOrder;  // FieldOrder
};

struct RunRecord {
    JobInfo jobInfo;
    char outputName[256];
    int32_t muxOption;        // always 0
    int32_t firstFrame;       // always 0
    int32_t lastFrame;        // output frame count - 1; lowered when the source ends early
    int32_t callbackContext;  // always 0
};

}  // namespace morvane
