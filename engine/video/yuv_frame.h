// The encoder's picture: three byte planes Y, Cb, Cr, row stride = plane width.
#pragma once
#include <cstdint>

namespace morvane {

struct YuvFrame {
    uint8_t* plane[3];
};

}  // namespace morvane
