// JPEG samples are full range (0-255) while decoded video is studio range
// (Y 16-235, Cb/Cr 16-240): MJPEG frames are expanded before compression, or
// every reader would show them with grey blacks and dim whites.
#pragma once
#include <cstdint>

namespace kavelo::pipeline {

// Expands one 8-bit plane in place; chroma planes are centred on 128.
void expandToFullRange(uint8_t* plane, int width, int height, int stride, bool chroma);

}  // namespace kavelo::pipeline
