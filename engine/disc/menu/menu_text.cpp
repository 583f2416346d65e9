/*
 * Turns strings into Pango layouts and paints them on a Cairo context. Drawing and measuring build
 * their layouts through the same helper, so a width measured for a text and pixel size matches the
 * font it is drawn in. A text that cannot be drawn is exchanged for its fallback before the box is
 * applied.
 */
#include "disc/menu/menu_text.h"

#include <pango/pangocairo.h>

namespace morvane {
namespace {

PangoLayout* makeLayout(cairo_t* cr, const std::string& text, double pixels) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Invalid UTF-8 leaves the layout without text, which drawable() then rejects and textWidth()
    // measures as zero wide.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

bool drawable(PangoLayout* layout, const std::string& text) {
    return !text.empty() && pango_layout_get_text(layout)[0] != '\0' &&
           pango_layout_get_unknown_glyphs_count(layout) == 0;
}

}  // namespace

void drawText(cairo_t* cr, const std::string& text, const TextBox& box, double pixels,
              const std::string& fallback) {
    PangoLayout* layout = makeLayout(cr, text, pixels);
    if (!drawable(layout, text) && !fallback.empty()) {
        g_object_unref(layout);
        layout = makeLayout(cr, fallback, pixels);
    }
    pango_layout_set_width(layout, static_cast<int>(box.w * PANGO_SCALE));
    // A negative height counts lines per paragraph instead of Pango units: maxLines 2 becomes -2.
    pango_layout_set_height(layout, -box.maxLines);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    cairo_save(cr);
    cairo_move_to(cr, box.x, box.y + (box.h - logical.height) / 2);
    pango_cairo_layout_path(cr, layout);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, pixels / 6);
    cairo_set_source_rgba(cr, 0.02, 0.03, 0.06, 0.9);
    // The stroke straddles the glyph edge, so at 24 pixels 2 of its 4 fall outside; the fill has
    // to follow to cover the inner half.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.94);
    cairo_fill(cr);
    cairo_restore(cr);
    g_object_unref(layout);
}

double textWidth(cairo_t* cr, const std::string& text, double pixels) {
    PangoLayout* layout = makeLayout(cr, text, pixels);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return logical.width;
}

}  // namespace morvane
