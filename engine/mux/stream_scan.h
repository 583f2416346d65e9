// Elementary-stream checks and scans: each scan reads its stream once and
// writes one units-file record per access unit.
#pragma once
#include <cstdint>

#include "mux/stream_info.h"

namespace morvane {

enum StreamBits : uint32_t { kVideoStream = 1, kAudioStream = 2, kSecondAudioStream = 4 };

struct StreamFiles {
    const char* video = "";
    const char* audio = "";
    const char* secondAudio = "";
};

struct StreamSizes {
    double video = 0, audio = 0, secondAudio = 0;
};

bool CheckStreamFiles(uint32_t streamSet, const StreamFiles& files, StreamSizes& sizes);

// firstPts: smallest PTS of the stream in ticks; latest PTS in info.
bool ScanVideoStream(const char* videoFile, const char* unitsFile, VideoStreamInfo& info,
                     double& firstPts, uint32_t& unitCount, double videoFileSize);

// Audio time stamps start at firstVideoPts (0 without video).
bool ScanAudioStream(const char* audioFile, const char* unitsFile, AudioStreamInfo& info,
                     double firstVideoPts, uint32_t& unitCount, double audioFileSize);

// Stream information reports, to the message hook (verbose).
void reportVideoStream(const VideoStreamInfo& info);
void reportAudioStream(const AudioStreamInfo& info);

}  // namespace morvane
