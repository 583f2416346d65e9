// Thumbnails of a title: pictures of its program file decoded by libavcodec,
// in the shape the picture shows on a TV (square pixels, `lines` high).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disc/menu/menu_page.h"

namespace morvane {

// For each time (seconds from the program's start): the first picture at or
// after it that is neither black nor flat, within a few seconds (else the
// liveliest of them). An empty picture where nothing decodes.
std::vector<RgbPicture> grabThumbnails(const std::string& program,
                                       const std::vector<double>& seconds, int32_t lines = 180);

}  // namespace morvane
