// A menu page as the MPEG job's input: an AVI of the same uncompressed
// picture repeated (32-bit, bottom-up) with PCM silence beside it (48 kHz
// stereo), which the job's own AVI reader reads like any other input.
#pragma once
#include <string>

#include "disc/menu/menu_page.h"

namespace morvane {

// frames pictures at rate/scale per second; false when the file cannot be written.
bool writeStillAvi(const std::string& path, const RgbPicture& picture, int32_t frames, int32_t rate,
                   int32_t scale);

}  // namespace morvane
