// What the navigation packs and the IFOs need to know of a title's program
// stream (as the DVD multiplexer writes it: a navigation pack first and
// before every I picture): its video object units, their clocks and the
// sectors where their reference pictures end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

constexpr int32_t kDvdSector = 2048;

struct Vobu {
    int64_t start = 0;  // sector of its navigation pack, from the title's start
    int64_t last = 0;   // its last sector
    uint32_t scr = 0;   // the navigation pack's clock (90 kHz, low 32 bits)
    int64_t startPts = 0;  // the first picture shown (90 kHz)
    int64_t endPts = 0;    // the end of the last picture shown
    bool sequenceEnd = false;
    int32_t refEnds[3] = {0, 0, 0};  // sectors after start where reference pictures 1..3 end; 0: none
    int32_t firstAudio = 0;          // sectors after start of its first audio pack; 0: none
};

struct TitleScan {
    std::vector<Vobu> vobus;
    int64_t sectors = 0;
    int32_t framePts = 3600;  // 90 kHz ticks per picture
    bool pal = true;
    bool wide = false;        // 16:9
    int32_t width = 720, height = 576;
    bool hasAudio = false;
    int32_t audioStream = 0;  // 0xC0 MPEG audio, 0x80 AC-3 (sub-stream), 0xA0 LPCM
    int32_t channels = 2;
};

// Reads a program file; false (with a message posted) when it is not one the
// DVD multiplexer wrote.
bool scanTitle(const std::string& path, TitleScan& scan);

}  // namespace morvane
