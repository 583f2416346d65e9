// A VideoCD or SuperVCD disc image: NAME.bin of raw sectors and NAME.cue.
// Track 1 holds the ISO 9660 file system and the control files; every
// program file becomes one MPEG track behind its pre-gap and margins.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "disc/cd/track_source.h"
#include "disc/cd/vcd_files.h"

namespace morvane::disc {

constexpr size_t kMaxMpegTracks = 98;

struct CdImageRequest {
    CdFormat format = CdFormat::VideoCd;
    bool pal = true;
    std::vector<CdTrackSource> tracks;  // one MPEG track each, at most 98
    std::string cuePath;                // NAME.cue; NAME.bin goes beside it
    std::string binFile, cueFile;       // where the two are written (a disc job's staged files)
    std::string album;
    uint16_t volumes = 1, volume = 1;
    double chapterSeconds = 300;  // an entry point this often within a track; 0: none
    std::time_t created = 0;
    std::function<bool(int percent)> progress;  // false stops the writing
};

// A path without its file's extension, if it has one.
std::string withoutExtension(const std::string& path);
// The .bin beside a .cue: the same name with .bin for .cue.
std::string binPathFor(const std::string& cuePath);

// Sectors of the image these tracks would make.
uint32_t cdImageSectors(CdFormat format, const std::vector<CdTrackSource>& tracks);

// Writes both files into binFile and cueFile; on failure, error says why
// (naming NAME.cue or NAME.bin).
bool writeCdImage(const CdImageRequest& request, std::string& error);

}  // namespace morvane::disc
