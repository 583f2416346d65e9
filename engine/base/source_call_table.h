// The AVI source's entry points as the encoding run sees them.
#pragma once
#include <cstdint>

namespace morvane {

struct VideoFrameStatus {
    int32_t resultCode;   // 0 or 4
    int32_t repeatCount;  // always 0 from the AVI source
};

// getVideoFrame results: 0 success, 4 failure (2 or 3: end of stream, from other sources).
using GetVideoFrameFn = int32_t (*)(int32_t context, int32_t frame, uint8_t** pixels,
                                    int32_t* stride, VideoFrameStatus* status);
// readAudio results: 0 success, 4 read failure, 50 no decoded MP3 audio available.
// buffer receives 16-bit PCM (interleaved when stereo) at the upsampled rate.
using ReadAudioFn = int32_t (*)(int32_t context, int32_t frame, int32_t* framesCovered,
                                int32_t* byteCount, const int16_t** buffer);

struct SourceCallTable {
    GetVideoFrameFn getVideoFrame;
    ReadAudioFn readAudio;
    int32_t (*alwaysZero)();
};

}  // namespace morvane
