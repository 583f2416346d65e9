// The page is laid out on a 640 x 480 square-pixel canvas and drawn through a
// scale onto the 720-pixel picture, so that it shows undistorted on a 4:3 TV
// of either standard. Everything stays inside the title-safe area.
#include "disc/menu/menu_page.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "disc/menu/menu_text.h"

namespace morvane {
namespace {

// All sizes below are canvas units; toPixels() turns them into picture pixels. At 576 lines a unit
// is 1.125 pixels wide and 1.2 high.
constexpr double kWidth = 640, kHeight = 480;
// Two rows just fit the grid: 2 x 148 + 20 = 316 of the 320 units between kGridTop and
// kGridBottom. A change to the cell height or row gap must keep that sum.
constexpr double kThumbW = 164, kThumbH = 92, kCellW = 184, kBand = 52, kRowGap = 20;
constexpr double kCellH = kThumbH + 4 + kBand;
constexpr double kGridTop = 80, kGridBottom = 400;
constexpr double kActionY = 414, kActionH = 32, kActionGap = 20;
// These pads keep button boxes apart: an entry's box reaches 6 + 2 = 8 units out, leaving 4 of the
// 20 between thumbnails, and a pill's reaches 5, leaving 10.
constexpr double kEntryPad = 6, kActionPad = 5, kBandOver = 4;
constexpr int kColumns = 3;

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// rgb is 0xRRGGBB; cairo wants each part from 0 to 1.
void setRgb(cairo_t* cr, uint32_t rgb, double alpha = 1) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, alpha);
}

// Only builds the path; the caller fills or strokes it. cairo_arc joins each arc to the last with
// a straight line, and the new sub-path keeps a stray line from the current point out of the
// shape.
void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.w - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.w - radius, r.y + r.h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, r.y + r.h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Paints `picture` scaled to cover `r`, cropped to it.
void paintCover(cairo_t* cr, const RgbPicture& picture, const Rect& r) {
    // The surface borrows the picture's pixels without copying; they are only read, so the cast
    // away from const does no harm. The width and height must not be zero, and both callers test
    // empty() first.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data())),
        CAIRO_FORMAT_RGB24, picture.width, picture.height, picture.width * 4);
    // The larger scale covers the box and the excess is cut evenly: a 720 x 576 picture in a 164 x
    // 92 thumbnail is scaled by 164 / 720 to about 131 high, losing some 20 units at the top and
    // at the bottom.
    const double scale = std::max(r.w / picture.width, r.h / picture.height);
    cairo_save(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_clip(cr);
    cairo_translate(cr, r.x + (r.w - picture.width * scale) / 2,
                    r.y + (r.h - picture.height * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    // Restoring also drops the picture as the context's source, so nothing refers to its pixels
    // after the surface goes.
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// The program's colours: the deep blue of its icon, lit from the top.
void paintBackground(cairo_t* cr, const RgbPicture& background) {
    if (!background.empty()) {
        paintCover(cr, background, {0, 0, kWidth, kHeight});
        setRgb(cr, 0x000000, 0.25);  // keeps white text readable on a bright picture
        cairo_paint(cr);
        return;
    }
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(g, 0, 0x2c / 255.0, 0x40 / 255.0, 0x6c / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x0c / 255.0, 0x12 / 255.0, 0x22 / 255.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // The centre lies above the canvas, so only the lower part of the glow shows; it fades to
    // nothing 420 units out, at y 340 in the middle.
    cairo_pattern_t* glow = cairo_pattern_create_radial(kWidth / 2, -80, 40, kWidth / 2, -80, 420);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0x4a / 255.0, 0x6c / 255.0, 0xa8 / 255.0, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0x4a / 255.0, 0x6c / 255.0, 0xa8 / 255.0, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
}

// Paints from back to front: the shadow, the thumbnail or the entry's number in its place, the
// outline, then the name's band. Thumbnail, 4-unit gap and band together are kCellH high, the
// height drawMenuPage() gives the button.
void paintEntry(cairo_t* cr, const MenuEntry& entry, size_t number, const Rect& thumb) {
    setRgb(cr, 0x000000, 0.5);
    cairo_rectangle(cr, thumb.x - 1, thumb.y - 1, thumb.w + 4, thumb.h + 4);  // a soft shadow
    cairo_fill(cr);
    if (entry.thumbnail.empty()) {
        setRgb(cr, 0x1a2744);
        cairo_rectangle(cr, thumb.x, thumb.y, thumb.w, thumb.h);
        cairo_fill(cr);
        drawText(cr, std::to_string(number), {thumb.x, thumb.y + 24, thumb.w, 40, 1}, 40);
    } else {
        paintCover(cr, entry.thumbnail, thumb);
    }
    setRgb(cr, 0xdde6f5);
    cairo_set_line_width(cr, 1.5);
    cairo_rectangle(cr, thumb.x, thumb.y, thumb.w, thumb.h);
    cairo_stroke(cr);
    const Rect band{thumb.x - kBandOver, thumb.y + thumb.h + 4, thumb.w + 2 * kBandOver, kBand};
    setRgb(cr, 0x05080f, 0.7);
    roundedRect(cr, band, 6);
    cairo_fill(cr);
    drawText(cr, entry.name, {band.x + 4, band.y + 2, band.w - 8, band.h - 4, 2}, 21,
             entry.fallback);
}

// Centres the rows in the grid and each row by its own number of entries. Four entries make two
// rows from y 82: thumbnails at x 54, 238 and 422, and the last alone at 238. No entries give an
// empty list.
std::vector<Rect> entryThumbs(size_t count) {
    std::vector<Rect> thumbs;
    const size_t rows = (count + kColumns - 1) / kColumns;
    const double gridH = double(rows) * kCellH + double(rows - 1) * kRowGap;
    const double top = kGridTop + (kGridBottom - kGridTop - gridH) / 2;
    for (size_t i = 0; i < count; ++i) {
        const size_t row = i / kColumns, inRow = std::min<size_t>(kColumns, count - row * kColumns);
        const double left = (kWidth - double(inRow) * kCellW) / 2;
        thumbs.push_back({left + double(i % kColumns) * kCellW + (kCellW - kThumbW) / 2,
                          top + double(row) * (kCellH + kRowGap), kThumbW, kThumbH});
    }
    return thumbs;
}

std::vector<Rect> actionPills(cairo_t* cr, const std::vector<std::string>& actions) {
    std::vector<Rect> pills;
    double total = 0;
    for (const std::string& a : actions) {
        // The 40 leaves 20 units on each side of the text, more than the 16 of the rounded ends.
        pills.push_back({0, kActionY, textWidth(cr, a, 20) + 40, kActionH});
        total += pills.back().w;
    }
    // The widths must all be known before the first pill can be placed: pills of 120 and 160 with
    // a gap of 20 take 300, so they start at 170 and 310. The max keeps the unsigned count from
    // wrapping when there are no actions.
    double x = (kWidth - total - kActionGap * double(std::max<size_t>(1, pills.size()) - 1)) / 2;
    for (Rect& p : pills) {
        p.x = x;
        x += p.w + kActionGap;
    }
    return pills;
}

void paintAction(cairo_t* cr, const std::string& text, const Rect& pill) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, pill.y, 0, pill.y + pill.h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0x4a / 255.0, 0x6c / 255.0, 0xa8 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x1a / 255.0, 0x27 / 255.0, 0x44 / 255.0);
    cairo_set_source(cr, g);
    roundedRect(cr, pill, pill.h / 2);
    // Keeps the path so that the stroke below can outline the same shape; the context holds its
    // own reference to the gradient, which may be released at once.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    setRgb(cr, 0x8aa6d8);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    drawText(cr, text, {pill.x, pill.y + 4, pill.w, pill.h - 6, 1}, 20);
}

// A box of the canvas in picture pixels.
MenuBox toPixels(const Rect& r, double pad, int32_t lines) {
    // The right and bottom edges are exclusive, as highlightFrames() reads them. At 576 lines the
    // first of three thumbnails, x 54 to 218 with a pad of 8, becomes 52 to 254.
    const double sx = 720 / kWidth, sy = lines / kHeight;
    return {int32_t(std::lround((r.x - pad) * sx)), int32_t(std::lround((r.y - pad) * sy)),
            int32_t(std::lround((r.x + r.w + pad) * sx)),
            int32_t(std::lround((r.y + r.h + pad) * sy))};
}

// A frame inside each box: two dark pixels, four bright, two dark, so it
// shows on light and dark pictures alike; even in rows, for both fields.
SubpictureBitmap highlightFrames(const std::vector<MenuBox>& boxes, int32_t lines) {
    SubpictureBitmap b{720, lines, std::vector<uint8_t>(size_t(720 * lines), 0)};
    for (const MenuBox& box : boxes)
        for (int32_t y = std::max(0, box.y0); y < std::min(lines, box.y1); ++y)
            for (int32_t x = std::max(0, box.x0); x < std::min(720, box.x1); ++x) {
                // The distance to the nearest edge is taken from the whole box, not the part
                // inside the picture, so a frame over the border is cut off there rather than
                // squeezed in.
                const int32_t d =
                    std::min({x - box.x0, box.x1 - 1 - x, y - box.y0, box.y1 - 1 - y});
                // 1 is the bright line and 2 the dark ones; 0 stays where there is no frame.
                if (d < 8) b.pixels[size_t(y * 720 + x)] = (d >= 2 && d < 6) ? 1 : 2;
            }
    return b;
}

}  // namespace

// Buttons are listed with the entries first and the actions after them, so action i is button
// count + i. Entries beyond kMenuEntriesPerPage are left out.
MenuPage drawMenuPage(const MenuPageContent& content, const RgbPicture& background, int32_t lines) {
    MenuPage page;
    page.picture = {720, lines, std::vector<uint32_t>(size_t(720 * lines))};
    // cairo draws straight into page.picture's pixels, so that vector must not be resized until
    // the surface is destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(page.picture.pixels.data()), CAIRO_FORMAT_RGB24, 720,
        lines, 720 * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 720 / kWidth, lines / kHeight);
    paintBackground(cr, background);
    drawText(cr, content.heading, {40, 26, kWidth - 80, 44, 1}, 32, "DVD");
    const size_t count = std::min(content.entries.size(), kMenuEntriesPerPage);
    const std::vector<Rect> thumbs = entryThumbs(count);
    for (size_t i = 0; i < count; ++i) {
        paintEntry(cr, content.entries[i], i + 1, thumbs[i]);
        page.buttons.push_back(toPixels({thumbs[i].x, thumbs[i].y, kThumbW, kCellH},
                                        kEntryPad + kBandOver / 2, lines));
    }
    const std::vector<Rect> pills = actionPills(cr, content.actions);
    for (size_t i = 0; i < pills.size(); ++i) {
        paintAction(cr, content.actions[i], pills[i]);
        page.buttons.push_back(toPixels(pills[i], kActionPad, lines));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // cairo leaves the top byte of an RGB24 pixel undefined; it is cleared once the surface is
    // gone and drawing has ended.
    for (uint32_t& p : page.picture.pixels) p &= 0xFFFFFF;
    page.highlight = highlightFrames(page.buttons, lines);
    return page;
}

}  // namespace morvane
