/*
 * Opens a connection of its own to the default display, counts the rectangles the server returns
 * for the window, and frees both.
 */
#include "x_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace plovex::test {

int ShapeRectangleCount(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    if (rects) XFree(rects);
    XCloseDisplay(display);
    return count;
}

}  // namespace plovex::test
