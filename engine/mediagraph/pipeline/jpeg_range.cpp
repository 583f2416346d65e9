/*
 * Stretches studio-range samples to full range through two 256-entry tables, each built once on
 * first use and then only read.
 */
#include "pipeline/jpeg_range.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavelo::pipeline {
namespace {

using Table = std::array<uint8_t, 256>;

Table makeTable(bool chroma) {
    Table table{};
    for (int v = 0; v < 256; ++v) {
        // Luma 16 gives 0 and 235 gives 255. Chroma 240 gives 255.5, which rounds to 256 and needs
        // the clamp.
        const double full = chroma ? (v - 128) * 255.0 / 224.0 + 128.0 : (v - 16) * 255.0 / 219.0;
        table[size_t(v)] = uint8_t(std::clamp(std::lround(full), 0L, 255L));
    }
    return table;
}

}  // namespace

void expandToFullRange(uint8_t* plane, int width, int height, int stride, bool chroma) {
    static const Table kLuma = makeTable(false);
    static const Table kChroma = makeTable(true);
    const Table& table = chroma ? kChroma : kLuma;
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart; padding beyond width stays untouched.
        uint8_t* row = plane + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) row[x] = table[row[x]];
    }
}

}  // namespace kavelo::pipeline
