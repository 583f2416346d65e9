// Conversion of a packed DIB into the source's frame layout: bottom-up rows of
// blue, green, red, 0.
#pragma once
#include <cstdint>

#include "AVILib/frame_getter.h"

namespace morvane {

// Writes width x height pixels at out (stride width x 4). A 32-bit bitmap is
// copied; 8-bit (palette), 16-bit (5-5-5) and 24-bit bitmaps are converted;
// a compressed bitmap leaves the frame black. Rows and columns outside the
// bitmap stay black; a top-down bitmap is turned bottom-up.
void convertDibToFrame(const PackedBitmap& bitmap, uint8_t* out, int32_t width, int32_t height);

}  // namespace morvane
