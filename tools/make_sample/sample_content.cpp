/*
 * Computes the test pictures and sound purely from their arguments, so the same frame or sample
 * number gives the same data on each call. samplePicture layers colour waves, a pulsing checkered
 * disc, text-like dots and noise pixel by pixel; sampleTone evaluates sine waves by time.
 */
#include "sample_content.h"

#include <algorithm>
#include <cmath>

namespace kavelo {
namespace {

uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

uint8_t clampByte(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

// Small blocky "glyphs" in rows, scrolling left: sharp text-like detail.
bool textDot(int x, int y, int frame) {
    // Of each three 12-pixel lines only the third carries dots, in its top 8 rows: y 24 to 31,
    // then 60 to 67.
    int line = y / 12;
    if (y % 12 >= 8 || line % 3 != 2) return false;
    int sx = x + frame * 2;
    int glyph = sx / 7, gx = sx % 7, gy = y % 12;
    // Each 7-pixel cell has 5 columns of dots and a 2-pixel gap.
    if (gx >= 5) return false;
    return (hash(uint32_t(glyph * 131 + line)) >> ((gx * 8 + gy) % 32)) & 1;
}

}  // namespace

std::vector<uint8_t> samplePicture(int width, int height, int frame) {
    const int stride = ((width * 3 + 3) / 4) * 4;
    std::vector<uint8_t> bits(size_t(stride) * size_t(height), 0);
    const double cx = width / 2.0, cy = height / 2.0;
    const double zoom = 1.0 + 0.5 * std::sin(frame * 0.08);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits.data() + size_t(height - 1 - y) * size_t(stride);  // bottom-up
        for (int x = 0; x < width; ++x) {
            double r = 128 + 100 * std::sin((x + frame * 3) * 0.03);
            double g = 128 + 100 * std::sin((y - frame * 2) * 0.04);
            double b = 128 + 60 * std::sin((x + y + frame * 4) * 0.02);
            double dx = (x - cx) / zoom, dy = (y - cy) / zoom;
            // Dividing by zoom makes the disc's radius swing between 0.15 and 0.45 of the shorter
            // side.
            if (std::hypot(dx, dy) < std::min(width, height) * 0.3) {
                bool check = ((int(std::floor(dx / 8)) + int(std::floor(dy / 8))) & 1) != 0;
                r = check ? 230 : 30, g = check ? 200 : 40, b = check ? 60 : 180;
            }
            if (textDot(x, y, frame)) r = g = b = 250;
            // The remainder 0 to 8 is shifted to -4 to 4, equal for all three channels, so it
            // changes brightness rather than hue.
            double noise = int(hash(uint32_t(frame * 7919 + y * width + x)) % 9) - 4;
            row[3 * x + 0] = clampByte(b + noise);
            row[3 * x + 1] = clampByte(g + noise);
            row[3 * x + 2] = clampByte(r + noise);
        }
    }
    return bits;
}

std::vector<int16_t> sampleTone(int64_t first, int count, int sampleRate, int channels) {
    std::vector<int16_t> pcm(size_t(count) * size_t(channels));
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < count; ++i) {
        // Time comes from the absolute sample number, so consecutive blocks join without a jump in
        // phase.
        double t = double(first + i) / sampleRate;
        // Swings between 0.2 and 1.0, which keeps the peak at 12000, inside the 16-bit range.
        double envelope = 0.6 + 0.4 * std::sin(twoPi * 0.5 * t);
        pcm[size_t(i) * channels] = int16_t(12000 * envelope * std::sin(twoPi * 440 * t));
        if (channels == 2) pcm[size_t(i) * 2 + 1] = int16_t(9000 * std::sin(twoPi * 660 * t));
    }
    return pcm;
}

}  // namespace kavelo
