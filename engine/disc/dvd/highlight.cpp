// The PCI's highlight information from 0x60: its general part (status,
// times, button mode and counts), three colour sets of selection and
// activation colours, and 36 button entries of 18 bytes.
#include "disc/dvd/highlight.h"

#include <algorithm>

#include "disc/byte_fields.h"

namespace morvane {
namespace {

constexpr size_t kHighlight = 0x60, kColourSets = kHighlight + 22, kButtons = kColourSets + 24;

void putColours(uint8_t* p, const HighlightColours& c) {
    p[0] = uint8_t(c.colour[3] << 4 | (c.colour[2] & 0xF));
    p[1] = uint8_t(c.colour[1] << 4 | (c.colour[0] & 0xF));
    p[2] = uint8_t(c.contrast[3] << 4 | (c.contrast[2] & 0xF));
    p[3] = uint8_t(c.contrast[1] << 4 | (c.contrast[0] & 0xF));
}

// Two 10-bit coordinates, the first after a 2-bit field, the second after 2 spare bits.
void putSpan(uint8_t* p, uint32_t field, uint32_t start, uint32_t end) {
    const uint32_t v = field << 22 | (start & 0x3FF) << 12 | (end & 0x3FF);
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

void putButton(uint8_t* p, const HighlightButton& b) {
    putSpan(p, 1, uint32_t(b.x0), uint32_t(b.x1 - 1));      // colour set 1
    putSpan(p + 3, 0, uint32_t(b.y0), uint32_t(b.y1 - 1));  // no auto action
    p[6] = uint8_t(b.up);
    p[7] = uint8_t(b.down);
    p[8] = uint8_t(b.left);
    p[9] = uint8_t(b.right);
    for (int i = 0; i < 8; ++i) p[10 + i] = uint8_t(b.command >> (56 - 8 * i));
}

}  // namespace

void putHighlight(uint8_t* pci, const Highlight& h) {
    const size_t n = std::min(h.buttons.size(), kMostButtons);
    uint8_t* g = pci + kHighlight;
    disc::putBe16(g, 1);  // all new highlight information
    disc::putBe32(g + 2, h.startPtm);
    disc::putBe32(g + 6, h.endPtm);
    disc::putBe32(g + 10, h.endPtm);  // button selection ends with it
    disc::putBe16(g + 14, 0x1000);    // one button group, shown as 4:3
    g[16] = 0;                        // button offset: key n is button n
    g[17] = uint8_t(n);
    g[18] = uint8_t(n);  // numerically selectable
    g[20] = 0;           // no forced selection
    g[21] = 0;           // no forced activation
    putColours(pci + kColourSets, h.selected);
    putColours(pci + kColourSets + 4, h.activated);
    for (size_t i = 0; i < n; ++i) putButton(pci + kButtons + 18 * i, h.buttons[i]);
}

}  // namespace morvane
