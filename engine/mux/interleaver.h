// The interleaver, the core of the multiplexer: interleaves scanned elementary
// streams into the program file, sector by sector, with the decoder buffer model.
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

}  // namespace morvane
