// Preview drawing: a source frame scaled into an X11 window. A null window id,
// no X display, a closed or unmapped window mean no drawing and no error.
#pragma once
#include <cstdint>

namespace morvane {

// frame: bottom-up rows of blue, green, red, 0 (stride width x 4).
void drawPreviewFrame(unsigned long window, const uint8_t* frame, int32_t width, int32_t height);

}  // namespace morvane
