// The highlight information of a menu's navigation pack (in its PCI): the
// buttons' areas, neighbours and commands, and the colours and contrasts the
// player gives the subpicture's classes inside a selected or activated button.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

constexpr size_t kMostButtons = 36;

struct HighlightButton {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;     // picture pixels, x1 and y1 past the end
    int up = 1, down = 1, left = 1, right = 1;  // button numbers, from 1
    uint64_t command = 0;
};

// Per subpicture class (0..3): a palette entry and a contrast.
struct HighlightColours {
    std::array<uint8_t, 4> colour{}, contrast{};
};

struct Highlight {
    std::vector<HighlightButton> buttons;  // at most kMostButtons
    HighlightColours selected, activated;  // every button uses the first colour set
    uint32_t startPtm = 0, endPtm = 0;     // when the buttons are live (90 kHz)
};

// Writes the highlight into the PCI data of a navigation pack (`pci` is the
// first byte after the PCI packet's sub-stream byte).
void putHighlight(uint8_t* pci, const Highlight& h);

}  // namespace morvane
