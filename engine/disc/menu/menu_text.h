// Text of the menu pages: Pango layouts on the page's Cairo context, in
// DejaVu Sans Bold (fontconfig falls back to another font for characters it
// lacks), light with a dark outline so it reads on any picture.
#pragma once
#include <cairo.h>

#include <string>

namespace morvane {

struct TextBox {
    double x = 0, y = 0, w = 0, h = 0;
    int maxLines = 1;  // wrapped at words, the last line ellipsized
};

// Draws `text` centred in `box` at `pixels` high; a text that is not UTF-8 or
// has characters no font can draw is replaced by `fallback`.
void drawText(cairo_t* cr, const std::string& text, const TextBox& box, double pixels,
              const std::string& fallback = "");

double textWidth(cairo_t* cr, const std::string& text, double pixels);

}  // namespace morvane
