// The part of a title's program file that becomes one track. A title cut
// across discs gives parts that are whole program streams each: a part that
// starts later has the title's opening packs (its system headers) again in
// front (the packs before its first sound or picture), and a part that ends early has the title's
// program end again after it, both stamped with clock values that fit the part.
#pragma once
#include <cstdint>
#include <string>

#include "disc/cd/program_scan.h"

namespace morvane::disc {

struct CdTrackSource {
    std::string path;
    uint32_t firstPack = 0;  // the part's first pack in the file
    ProgramScan scan;        // of the part, its GOPs counted from its first pack
    uint32_t leadPacks = 0;  // the title's opening packs written before the part
    bool closing = false;    // the title's program end written after the part
    // Of the whole title, carried by its parts:
    uint32_t titleOpening = 0, titlePacks = 0;
    bool titleEnd = false;
};

// A whole title.
CdTrackSource titleSource(const std::string& path, ProgramScan scan);

// The part of a track from GOP begin to GOP end (exclusive; gops.size() for
// the rest of it), as a track of its own.
CdTrackSource sliceAtGops(const CdTrackSource& track, size_t begin, size_t end);

// Sectors the track's packs take, the repeated ones included.
uint32_t trackPacks(const CdTrackSource& t);
// The pack of GOP g counted from the track's first sector.
uint32_t gopPack(const CdTrackSource& t, size_t g);

}  // namespace morvane::disc
