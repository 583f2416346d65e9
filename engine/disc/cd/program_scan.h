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
    double seconds = 0;  // pictures before it at the stream's picture rate
};

struct ProgramScan {
    std::vector<PackKind> packs;
    std::vector<GopStart> gops;
    double seconds = 0;  // all pictures
    double pictureRate = 0;
    bool programEnd = false;  // the last pack ends with the program end code
};

// Reads a program file of 2324-byte packs; false with error set when it
// cannot be read or is not made of such packs.
bool scanProgram(const std::string& path, ProgramScan& scan, std::string& error);

}  // namespace morvane::disc
