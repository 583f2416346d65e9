/*
 * Turns a packed bitmap into a bottom-up frame of four bytes per pixel. convertDibToFrame works
 * out the area both share and the length of a stored row, clears the frame where copying would
 * leave bytes unset, turns away bitmaps it cannot read, then hands rows to convertRow, which
 * converts by bit depth.
 */
#include "AVILib/dib_convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace morvane {
namespace {

void convertRow(const uint8_t* src, uint8_t* dst, int32_t pixels, const PackedBitmap& bitmap) {
    switch (bitmap.header.biBitCount) {
        case 8:
            for (int32_t x = 0; x < pixels; ++x) {
                // An index past the end of a short palette takes the last entry instead of reading
                // beyond it.
                uint32_t entry = std::min<uint32_t>(src[x], bitmap.paletteEntries - 1);
                std::memcpy(dst + 4 * x, bitmap.palette + 4 * entry, 3);
            }
            break;
        case 16:
            for (int32_t x = 0; x < pixels; ++x) {
                // Blue is in the low five bits. Each channel moves to the top of its byte, so
                // 0x7FFF gives 248, 248, 248 and not 255.
                uint32_t v = uint32_t(src[2 * x] | src[2 * x + 1] << 8);
                dst[4 * x + 0] = uint8_t((v & 31) << 3);
                dst[4 * x + 1] = uint8_t((v >> 2) & 0xF8);
                dst[4 * x + 2] = uint8_t((v >> 7) & 0xF8);
            }
            break;
        case 24:
            for (int32_t x = 0; x < pixels; ++x) std::memcpy(dst + 4 * x, src + 3 * x, 3);
            break;
        case 32:
            std::memcpy(dst, src, size_t(pixels) * 4);
            break;
        default:
            break;
    }
}

}  // namespace

void convertDibToFrame(const PackedBitmap& bitmap, uint8_t* out, int32_t width, int32_t height) {
    const BitmapInfoHeader& h = bitmap.header;
    const size_t outStride = size_t(width) * 4;
    const int32_t srcHeight = int32_t(std::min<int64_t>(std::abs(int64_t(h.biHeight)), INT32_MAX));
    const int32_t pixels = std::min(width, h.biWidth);
    const int32_t rows = std::min(height, srcHeight);
    // Stored rows are padded to 4 bytes: 3 pixels of 24 bits make 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    const size_t srcStride = ((size_t(uint32_t(h.biWidth)) * h.biBitCount + 31) / 32) * 4;
    // The converters write three bytes per pixel, so the fourth is 0 only because the frame was
    // cleared first.
    const bool converted = h.biCompression == kBiRgb && h.biBitCount != 32;
    if (converted || h.biCompression != kBiRgb || pixels != width || rows != height)
        std::memset(out, 0, outStride * size_t(height));
    if (h.biCompression != kBiRgb || pixels <= 0 || (h.biBitCount == 8 && !bitmap.palette)) return;
    if (srcStride * size_t(srcHeight) > bitmap.bitsSize) return;
    for (int32_t y = 0; y < rows; ++y) {
        // Output row y counts from the bottom; a top-down bitmap stores it last.
        int32_t srcRow = h.biHeight > 0 ? y : srcHeight - 1 - y;
        convertRow(bitmap.bits + size_t(srcRow) * srcStride, out + size_t(y) * outStride, pixels,
                   bitmap);
    }
}

}  // namespace morvane
