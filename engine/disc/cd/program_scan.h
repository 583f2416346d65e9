// What the CD image needs to know of a title's program file: the kind of
// every 2324-byte pack (video, audio or neither, for the sector subheaders)
// and where its GOPs begin (entry points, scan points, playing time).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::disc {

enum class PackKind : uint8_t { Empty, Video, Audio };

struct GopStart {
    uint32_t pack = 0;   // the pack where its sequence header begins
    double seconds = 0;  // frames shown before it at the stream's frame rate
};

// An audio pack's place in the sound: the frame its first payload byte
// belongs to, where in its payload the first frame begins (the payload's
// size when none does), and the frame of its last byte.
struct AudioPack {
    uint32_t pack = 0;  // in the program file
    uint32_t firstFrame = 0, lastFrame = 0;
    uint32_t lead = 0;
};

// The Layer II sound of a program, frame by frame.
struct SoundScan {
    std::vector<AudioPack> packs;
    double firstPts = 0;    // of frame 0, 90 kHz
    double frameTicks = 0;  // 90 kHz a frame lasts
};

struct ProgramScan {
    std::vector<PackKind> packs;
    std::vector<GopStart> gops;
    double seconds = 0;  // all pictures
    double pictureRate = 0;
    bool programEnd = false;  // the last pack ends with the program end code
    double firstVideoPts = 0;  // 90 kHz, of the first picture shown
    SoundScan sound;
};

// Reads a program file of 2324-byte packs; false with error set when it
// cannot be read, is not made of such packs or its sound is not Layer II
// frames one after another.
bool scanProgram(const std::string& path, ProgramScan& scan, std::string& error);

}  // namespace morvane::disc
