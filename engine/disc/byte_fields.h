// Little- and big-endian fields of the disc structures.
#pragma once
#include <cstdint>

namespace morvane::disc {

inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putBe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
// Lowest byte first, whatever the host's order: 0x11223344 is stored as 44 33 22 11.
inline void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The shift runs 24, 16, 8, 0, so 0x11223344 is stored as 11 22 33 44.
inline void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace morvane::disc
