// The part of a title's program file that becomes one track. A title cut
// across discs gives parts that are whole program streams each: a part that
// starts later has the title's opening packs (its system headers) again in
// front (the packs before its first sound or picture), and a part that ends early has the title's
// program end again after it, both stamped with clock values that fit the part.
// A part's sound is cut with its pictures: it holds the audio frames that
// play from its first picture to the next part's, whole, wherever the
// multiplexer put them: audio packs of the part's frames that lie before or
// after its packs come right after the opening packs or before the end, and
// the part's own packs lose the frames of the parts beside it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    std::shared_ptr<const SoundScan> sound;  // the title's
    // The part's sound: frames [soundFrom, soundTo), and the title's audio
    // packs outside the part's packs that hold some of them.
    uint32_t soundFrom = 0, soundTo = UINT32_MAX;
    std::vector<uint32_t> soundBefore, soundAfter;
    double firstPts = 0;  // 90 kHz, of the part's first picture
};

// A whole title.
CdTrackSource titleSource(const std::string& path, ProgramScan scan);

// The part of a track from GOP begin to GOP end (exclusive; gops.size() for
// the rest of it), as a track of its own.
CdTrackSource sliceAtGops(const CdTrackSource& track, size_t begin, size_t end);

// Fits an audio pack of the title (file index) to the part's sound; its kind
// after the edit (Empty when none of its frames are the part's).
PackKind fitSoundToPart(const CdTrackSource& t, uint32_t filePack, uint8_t* pack);

// Sectors the track's packs take, the repeated ones included.
uint32_t trackPacks(const CdTrackSource& t);
// The pack of GOP g counted from the track's first sector.
uint32_t gopPack(const CdTrackSource& t, size_t g);

}  // namespace morvane::disc
