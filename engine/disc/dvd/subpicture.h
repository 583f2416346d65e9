// The DVD subpicture unit: a picture of 2-bit pixels (four classes: background,
// pattern, emphasis 1, emphasis 2), run-length coded field by field, and the
// display control sequences that place it, colour it and show it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane {

// The largest subpicture unit a player has to hold.
constexpr size_t kMaxSubpictureUnit = 53220;

struct SubpictureBitmap {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height classes 0..3, row by row
};

struct SubpictureUnit {
    SubpictureBitmap bitmap;
    int32_t x = 0, y = 0;  // the display area's top left corner
    // Per class (0 background .. 3 emphasis 2): the palette entry (0..15)
    // and the contrast (0 transparent .. 15 opaque).
    std::array<uint8_t, 4> colour{0, 1, 2, 3};
    std::array<uint8_t, 4> contrast{0, 15, 15, 15};
    bool forced = false;     // shown even with subtitles off (menus)
    uint16_t stopDelay = 0;  // in 1024/90000 s from the start; 0: shown until replaced
};

// The unit's bytes, or nothing when it would pass kMaxSubpictureUnit or its
// area lies beyond the 12-bit coordinates.
std::optional<std::vector<uint8_t>> encodeSubpicture(const SubpictureUnit& unit);

}  // namespace morvane
