// The X shape of a window, read with the SHAPE extension (kept apart: Xlib's
// macros clash with Qt and GoogleTest).
#pragma once

namespace plovex::test {

// Rectangles of the window's bounding shape; -1 when the display cannot be opened.
int ShapeRectangleCount(unsigned long window);

}  // namespace plovex::test
