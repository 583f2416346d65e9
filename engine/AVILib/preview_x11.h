// Frames drawn into X11 windows, for the conversion preview and the still
// frames of the information reader. A null window id, no X display, a closed,
// destroyed or unmapped window mean no drawing and no error.
#pragma once
#include <cstddef>
#include <cstdint>

namespace morvane {

// Rows of blue, green, red, 0. topRow is the first row to show; stride is the
// byte step to the next shown row (negative for bottom-up pictures).
struct FrameView {
    const uint8_t* topRow;
    ptrdiff_t stride;
    int32_t width, height;
};

// kFast: nearest pixel, for a preview redrawn at every frame. kSmooth:
// bicubic, for a still frame that is looked at. kSmoothAsVideo: bicubic on the
// frame taken back to Y'CbCr 4:2:0, the form of the compressed video it was
// decoded from, so that it looks as a player scaling the decoded picture shows it.
enum class FrameScaling { kFast, kSmooth, kSmoothAsVideo };

// Draws the frame scaled to the whole window.
void drawFrame(unsigned long window, const FrameView& frame, FrameScaling scaling);

// A decoded picture in a libavutil pixel format (an AVPixelFormat value), with
// its colour matrix (a SWS_CS_ value) and range.
struct PictureView {
    int pixelFormat;
    const uint8_t* planes[4];
    int strides[4];
    int32_t width, height;
    int colourSpace;
    bool fullRange;
};

// Converts and scales the picture to the whole window in one bicubic step.
void drawPicture(unsigned long window, const PictureView& picture);

// True when the window exists and is viewable (mapped, as are its parents).
bool windowIsViewable(unsigned long window);

// frame: bottom-up rows of blue, green, red, 0 (stride width x 4); fast scaling.
void drawPreviewFrame(unsigned long window, const uint8_t* frame, int32_t width, int32_t height);

}  // namespace morvane
