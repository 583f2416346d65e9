// The multiplexing core: interleaves scanned elementary streams into the
// program file, sector by sector, with the decoder buffer model.
#pragma once
#include <cstdint>
#include <string>

#include "mux/stream_info.h"

namespace morvane {

struct MuxInputs {
    uint32_t streamSet = 0;  // StreamBits
    std::string programFile;
    std::string videoFile, audioFile, secondAudioFile;
    std::string videoUnits, audioUnits, secondAudioUnits;
    VideoStreamInfo video;
    AudioStreamInfo audio[2];
    uint32_t unitTotal = 0;
};

// Reads the settings from the encoding run's working parameters.
bool runMultiplexCore(const MuxInputs& in);

// Fills the scan information blocks of the finished SuperVCD program file.
bool ComputeScanOffsets(const VideoStreamInfo& video);

// Sector address (minutes, seconds, sector in BCD, 75 sectors a second).
void sectorAddress(uint32_t sector, uint8_t out[3]);

}  // namespace morvane
