// A still menu page: the picture a DVD menu shows, the buttons on it and the
// highlight bitmap (a subpicture) that frames the selected button.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disc/dvd/subpicture.h"

namespace morvane {

// Pixels 0x00RRGGBB, row by row from the top.
struct RgbPicture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
};

struct MenuEntry {
    std::string name;      // drawn under the thumbnail
    std::string fallback;  // drawn instead when the font has no glyph for a character of name
    RgbPicture thumbnail;  // empty: a plain tile with the entry's number
};

struct MenuPageContent {
    std::string heading;
    std::vector<MenuEntry> entries;    // at most kMenuEntriesPerPage, shown in rows of three
    std::vector<std::string> actions;  // the row of buttons below ("Play all", "Next", ...)
};

constexpr size_t kMenuEntriesPerPage = 6;

// A button's area in picture pixels: x0 <= x < x1, y0 <= y < y1.
struct MenuBox {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Highlight classes of the subpicture: 0 clear, 1 the frame, 2 its dark edges.
struct MenuPage {
    RgbPicture picture;
    SubpictureBitmap highlight;    // the whole picture's size
    std::vector<MenuBox> buttons;  // the entries, then the actions
};

// Draws a 4:3 page of 720 x `lines` (576 or 480) on `background` (scaled and
// cropped to fill) or, when empty, on the program's gradient.
MenuPage drawMenuPage(const MenuPageContent& content, const RgbPicture& background, int32_t lines);

}  // namespace morvane
