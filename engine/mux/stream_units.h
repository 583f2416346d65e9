// Records of the units files: one per access unit, fixed size, little-endian,
// written by the stream scans and read once, in order, by the multiplexer.
#pragma once
#include <cstdint>
#include <cstdio>

#include "mux/timecode.h"

namespace morvane {

enum PictureType : uint16_t { kPictureI = 1, kPictureP = 2, kPictureB = 3, kPictureD = 4 };
enum UnitFlags : uint16_t { kUnitHasSequenceHeader = 1, kUnitHasGop = 2 };

constexpr int kVideoUnitBytes = 48;
constexpr int kAudioUnitBytes = 20;
constexpr int kScanBlockBytes = 18;

struct VideoUnit {
    uint32_t length = 0;  // bytes, plus kScanBlockBytes when a scan block is inserted
    uint16_t pictureCodingType = 0;
    uint16_t flags = 0;
    uint16_t scanInsertOffset = 0;  // 0: nothing to insert
    uint16_t headerBytes = 0;       // bytes before the picture start code
    uint32_t gopPresentationOffset = 0;
    Timecode dts;
    Timecode pts;
};

struct AudioUnit {
    uint32_t length = 0;
    Timecode pts;
};

bool writeVideoUnit(FILE* f, const VideoUnit& u);
bool readVideoUnit(FILE* f, VideoUnit& u);
bool writeAudioUnit(FILE* f, const AudioUnit& u);
bool readAudioUnit(FILE* f, AudioUnit& u);

}  // namespace morvane
