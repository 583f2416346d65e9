// Menu pages for the tests: sample contents and pictures, and the page saved
// as a PNG (with the first button's highlight drawn in) under
// build/test-artifacts/ for a person to look at.
#pragma once
#include <string>
#include <vector>

#include "disc/menu/menu_page.h"

namespace morvane {

// n entries with distinct everyday names and thumbnails, under a heading.
MenuPageContent sampleContent(size_t n, const std::vector<std::string>& actions);
// A colourful picture: a gradient with a few shapes, different per seed.
RgbPicture samplePicture(int32_t width, int32_t height, int seed);
// Every word of `wanted` is in `read`, whatever its case (OCR may take an S
// for an s; a name may wrap onto two lines).
bool readsAll(const std::string& read, const std::string& wanted);
// What tesseract reads in a box of the picture (scaled up), using `folder` for its file.
std::string ocrText(const RgbPicture& picture, const MenuBox& box, const std::string& folder);
// Writes the page as build/test-artifacts/<name>.png; returns the path.
std::string saveArtifact(const MenuPage& page, const std::string& name);

}  // namespace morvane
