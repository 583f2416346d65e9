// A VideoCD or SuperVCD disc image: NAME.bin of raw sectors and NAME.cue.
// Track 1 holds the ISO 9660 file system and the control files; every
// program file becomes one MPEG track behind its pre-gap and margins.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "disc/cd/vcd_files.h"

namespace morvane::disc {

constexpr uint32_t kPregapSectors = 150;
constexpr uint32_t kFrontMarginSectors = 30;
constexpr uint32_t kRearMarginSectors = 45;
constexpr uint32_t kMinTrackSectors = 300;

struct CdImageRequest {
    CdFormat format = CdFormat::VideoCd;
    bool pal = true;
    std::vector<std::string> programs;  // program files of 2324-byte packs, one track each
    std::string cuePath;                // NAME.cue; NAME.bin goes beside it
    std::string album;
    uint16_t volumes = 1, volume = 1;
    double chapterSeconds = 300;  // an entry point this often within a track; 0: none
    std::time_t created = 0;
    std::function<bool(int percent)> progress;  // false stops the writing
};

// The .bin beside a .cue: the same name with .bin for .cue.
std::string binPathFor(const std::string& cuePath);

// Sectors of the image the programs would make (packs counted by size).
uint32_t cdImageSectors(CdFormat format, const std::vector<uint32_t>& programPacks, double seconds);

// Writes both files; on failure, error says why and neither file is left.
bool writeCdImage(const CdImageRequest& request, std::string& error);

}  // namespace morvane::disc
