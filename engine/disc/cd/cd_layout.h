// Where everything lies on a VideoCD or SuperVCD: track 1 with its control
// files, then each MPEG track behind its pre-gap and between its margins;
// the entry points and SuperVCD scan points that follow from it.
#pragma once
#include <cstdint>
#include <vector>

#include "disc/cd/track_source.h"
#include "disc/cd/vcd_files.h"

namespace morvane::disc {

constexpr uint32_t kPregapSectors = 150;
constexpr uint32_t kFrontMarginSectors = 30;
constexpr uint32_t kRearMarginSectors = 45;
constexpr uint32_t kMinTrackSectors = 300;
// After the space kept for the PSD: SuperVCD's TRACKS and SEARCH, or the
// VideoCD's extended play lists (the same lists: they hold no selections).
constexpr uint32_t kTracksSector = 225;
constexpr uint32_t kExtendedLotSector = 225, kExtendedPsdSector = kExtendedLotSector + kLotSectors;

struct CdLayout {
    uint32_t searchSector = 0;
    uint32_t track1Sectors = 0;
    std::vector<uint32_t> pregap, start, firstData, end;  // per MPEG track
    uint32_t total = 0;
};

uint32_t sectorsOf(size_t bytes);  // 2048-byte sectors
double playingSeconds(const std::vector<CdTrackSource>& tracks);

CdLayout planLayout(CdFormat format, const std::vector<CdTrackSource>& tracks);
// One entry at each track's start and one each chapterSeconds within it.
std::vector<CdEntry> entryPoints(const std::vector<CdTrackSource>& tracks, const CdLayout& l,
                                 double chapterSeconds);
// The GOP that plays at each half second of the disc.
std::vector<uint32_t> scanPoints(const std::vector<CdTrackSource>& tracks, const CdLayout& l);

}  // namespace morvane::disc
