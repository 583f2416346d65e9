/*
 * Makes repeatable menu contents and pictures, and turns drawn pages into PNG files or back into
 * text. Pixels are 0xRRGGBB words stored row by row, the layout cairo takes directly. For OCR, the
 * bright pixels of one box go enlarged into a PNG that tesseract reads, and matching the words is
 * left to a separate call.
 */
#include "menu_test_support.h"

#include <cairo.h>

#include <filesystem>

#include "run_command.h"

namespace morvane {

// Names repeat after six entries: entry 7 is "Holiday in Rome" again, though its fallback "Title
// 7" stays distinct.
MenuPageContent sampleContent(size_t n, const std::vector<std::string>& actions) {
    static const char* const names[] = {"Holiday in Rome", "Birthday Party", "Garden",
                                        "Beach Walk",      "Concert Night",  "Snow Day"};
    MenuPageContent c{"Family Videos", {}, actions};
    for (size_t i = 0; i < n; ++i)
        c.entries.push_back(
            {names[i % 6], "Title " + std::to_string(i + 1), samplePicture(320, 180, int(i))});
    return c;
}

RgbPicture samplePicture(int32_t width, int32_t height, int seed) {
    RgbPicture p{width, height, std::vector<uint32_t>(size_t(width * height))};
    const int cx = width * (2 + seed % 5) / 8, cy = height * (3 + seed % 3) / 8;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The radius is a third of the height: 100 pixels in a 400x300 picture, centred at
            // (200, 150) for seed 7.
            const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < height * height / 9;
            // Each channel stays below 256, red reaching at most 40 + 179 + 30 = 249, so the
            // shifts below cannot spill into a neighbour.
            const uint32_t r = uint32_t(40 + 180 * x / width + 30 * (seed % 2));
            const uint32_t g = uint32_t(60 + 150 * y / height);
            const uint32_t b = uint32_t(90 + 25 * (seed % 6));
            p.pixels[size_t(y * width + x)] =
                disc ? 0xF0C040u - uint32_t((seed % 6) * 0x200020) : r << 16 | g << 8 | b;
        }
    return p;
}

namespace {

std::string lower(std::string s) {
    // Bytes above 0x7F may be negative as char, which tolower does not accept.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void writePng(const RgbPicture& picture, double scale, const std::string& path) {
    // cairo uses the picture's own pixels without a copy, so they must outlive this surface.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.pixels.data())),
        CAIRO_FORMAT_RGB24, picture.width, picture.height, picture.width * 4);
    cairo_surface_t* out = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, int(picture.width * scale), int(picture.height * scale));
    cairo_t* cr = cairo_create(out);
    // The scale must come before the source, because cairo places the source by the transform in
    // force when it is set.
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
    cairo_surface_destroy(s);
}

}  // namespace

// Every word of `words` is in `read` (a name may wrap onto two lines; OCR
// may take an S for an s).
bool readsAll(const std::string& read, const std::string& wanted) {
    const std::string text = lower(read), words = lower(wanted);
    size_t from = 0;
    while (from < words.size()) {
        // The last word has no space after it, so npos is cut to the length: "play all" gives
        // 0..4, then 5..8.
        const size_t end = std::min(words.find(' ', from), words.size());
        if (text.find(words.substr(from, end - from)) == std::string::npos) return false;
        from = end + 1;
    }
    return true;
}

std::string ocrText(const RgbPicture& picture, const MenuBox& box, const std::string& folder) {
    constexpr int32_t margin = 12;  // tesseract misses letters near the picture's edge
    RgbPicture part{box.x1 - box.x0 + 2 * margin, box.y1 - box.y0 + 2 * margin, {}};
    part.pixels.assign(size_t(part.width * part.height), 0xFFFFFF);
    // The menu's near-white letters as black on white, three times as large:
    // tesseract reads outlined TV-sized text poorly as it is.
    for (int32_t y = box.y0; y < box.y1; ++y)
        for (int32_t x = box.x0; x < box.x1; ++x) {
            // The box must lie inside the picture, as the index is not checked. White has luma
            // 255; the sample disc's 0xF0C040 has 191 and stays background.
            const uint32_t p = picture.pixels[size_t(y * picture.width + x)];
            const uint32_t luma =
                (299 * (p >> 16 & 0xFF) + 587 * (p >> 8 & 0xFF) + 114 * (p & 0xFF)) / 1000;
            if (luma > 200)
                part.pixels[size_t((y - box.y0 + margin) * part.width + x - box.x0 + margin)] = 0;
        }
    const std::string png = folder + "/ocr.png";
    writePng(part, 3, png);
    // Mode 6 reads the image as one uniform block of text, which allows for a wrapped name.
    return kavelo::test::runCommand({"tesseract", png, "stdout", "--psm", "6"}).output;
}

std::string saveArtifact(const MenuPage& page, const std::string& name) {
    const std::string folder = kavelo::test::binDir() + "/../test-artifacts";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".png";
    std::vector<uint32_t> pixels = page.picture.pixels;
    // The selected button's frame as a player shows it: yellow on black edges.
    if (!page.buttons.empty()) {
        const MenuBox& b = page.buttons[0];
        for (int32_t y = b.y0; y < b.y1; ++y)
            for (int32_t x = b.x0; x < b.x1; ++x) {
                // Indexed by the picture's width, so the highlight must be equally wide. Class 0
                // leaves the picture showing.
                const uint8_t cls = page.highlight.pixels[size_t(y * page.picture.width + x)];
                if (cls)
                    pixels[size_t(y * page.picture.width + x)] = cls == 1 ? 0xFFD21Eu : 0x101010u;
            }
    }
    writePng({page.picture.width, page.picture.height, pixels}, 1, path);
    return path;
}

}  // namespace morvane
