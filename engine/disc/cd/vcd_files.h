// The VideoCD 2.0 and SuperVCD 1.0 control files of a disc's first track:
// INFO, ENTRIES, LOT and PSD (a play list of the tracks in order), and for
// SuperVCD TRACKS and SEARCH. Each is returned at its recorded size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::disc {

enum class CdFormat { VideoCd, SuperVcd };

struct CdTrack {
    uint32_t start = 0;      // disc sector of the MPEG file (index 1)
    uint32_t firstData = 0;  // disc sector of its first pack
    double seconds = 0;
    bool pal = true;
};

struct CdEntry {
    uint8_t track = 0;  // disc track number, 2 for the first MPEG track
    uint32_t sector = 0;
};

struct VcdDisc {
    CdFormat format = CdFormat::VideoCd;
    std::string album;  // up to 16 characters
    uint16_t volumes = 1, volume = 1;
    std::vector<CdTrack> tracks;
    std::vector<CdEntry> entries;      // at most kMaxEntries, in disc order
    std::vector<uint32_t> scanPoints;  // SuperVCD: a GOP start for each half second
};

constexpr size_t kMaxEntries = 500;
constexpr uint32_t kInfoSector = 150, kEntriesSector = 151, kLotSector = 152, kPsdSector = 184;
constexpr uint32_t kLotSectors = 32;
constexpr uint8_t kPsdOffsetMultiplier = 8;

using FileBytes = std::vector<uint8_t>;

FileBytes makePsd(const VcdDisc& disc);
FileBytes makeLot();
FileBytes makeInfo(const VcdDisc& disc, uint32_t psdSize);
FileBytes makeEntries(const VcdDisc& disc);
FileBytes makeTracks(const VcdDisc& disc);  // SuperVCD
FileBytes makeSearch(const VcdDisc& disc);  // SuperVCD

}  // namespace morvane::disc
