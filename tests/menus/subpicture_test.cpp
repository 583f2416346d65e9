// The subpicture encoder: byte layout of a small unit by hand, and units of
// every kind of run decoded by libavcodec's DVD subtitle decoder, compared
// pixel for pixel with what went in.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "disc/dvd/subpicture.h"

namespace morvane {
namespace {

// A palette of 16 distinct colours, given to the decoder as text.
uint32_t paletteRgb(int i) { return uint32_t(0x101010 * i) ^ uint32_t(0x3000C0 * (i & 5)); }

std::string paletteOption() {
    std::string s;
    for (int i = 0; i < 16; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", paletteRgb(i) & 0xFFFFFF);
        s += (i ? "," : "") + std::string(hex);
    }
    return s;
}

struct Decoded {
    bool ok = false, forced = false;
    uint32_t endMs = 0;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> index;
    uint32_t palette[4] = {};
    // ARGB at picture position (px, py); 0 where nothing is shown.
    uint32_t at(int px, int py) const {
        if (px < x || py < y || px >= x + w || py >= y + h) return 0;
        const uint32_t c = palette[index[size_t((py - y) * w + (px - x))] & 3];
        return (c >> 24) ? c : 0;
    }
};

Decoded decode(const std::vector<uint8_t>& unit) {
    Decoded d;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "palette", paletteOption().c_str(), 0);
    if (avcodec_open2(ctx, codec, &opts) == 0) {
        AVPacket* pkt = av_packet_alloc();
        av_new_packet(pkt, int(unit.size()));
        std::copy(unit.begin(), unit.end(), pkt->data);
        AVSubtitle sub{};
        int got = 0;
        if (avcodec_decode_subtitle2(ctx, &sub, &got, pkt) >= 0 && got && sub.num_rects == 1) {
            const AVSubtitleRect* r = sub.rects[0];
            d.ok = true;
            d.forced = (r->flags & AV_SUBTITLE_FLAG_FORCED) != 0;
            d.endMs = sub.end_display_time;
            d.x = r->x, d.y = r->y, d.w = r->w, d.h = r->h;
            for (int row = 0; row < r->h; ++row)
                d.index.insert(d.index.end(), r->data[0] + row * r->linesize[0],
                               r->data[0] + row * r->linesize[0] + r->w);
            std::memcpy(d.palette, r->data[1], sizeof d.palette);
        }
        avsubtitle_free(&sub);
        av_packet_free(&pkt);
    }
    av_dict_free(&opts);
    avcodec_free_context(&ctx);
    return d;
}

uint32_t expectedAt(const SubpictureUnit& u, int px, int py) {
    const int bx = px - u.x, by = py - u.y;
    if (bx < 0 || by < 0 || bx >= u.bitmap.width || by >= u.bitmap.height) return 0;
    const uint8_t cls = u.bitmap.pixels[size_t(by * u.bitmap.width + bx)];
    if (!u.contrast[cls]) return 0;
    return uint32_t(u.contrast[cls] * 17) << 24 | paletteRgb(u.colour[cls]);
}

SubpictureBitmap bitmap(int w, int h, const std::function<uint8_t(int, int)>& cls) {
    SubpictureBitmap b{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.pixels.push_back(cls(x, y) & 3);
    return b;
}

SubpictureBitmap noise(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    return bitmap(w, h, [&](int, int) { return uint8_t(rng() % 4); });
}

// Frames like a menu's highlight: a 3-pixel border per button on a clear
// picture, lines of 720 pixels with runs far over 255.
SubpictureBitmap buttonFrames(int w, int h) {
    return bitmap(w, h, [](int x, int y) {
        const int bx = x % 240, by = y % 160;
        const bool inButton = bx >= 20 && bx < 220 && by >= 20 && by < 140;
        const bool border = bx < 23 || bx >= 217 || by < 23 || by >= 137;
        return uint8_t(inButton && border ? 1 + (x / 240) % 3 : 0);
    });
}

struct Case {
    const char* name;
    SubpictureBitmap bitmap;
    int x, y;
    bool forced;
    uint16_t stopDelay;
};

TEST(Subpicture, DecodesToTheSamePixels) {
    const Case cases[] = {
        {"noise of every run length", noise(97, 31, 1), 10, 7, false, 0},
        // (libavcodec shows no area of a single line: the smallest is one line a field)
        {"one pixel a field", bitmap(1, 2, [](int, int y) { return 2 + y; }), 0, 0, true, 0},
        {"odd height, long runs to the line end",
         bitmap(700, 5, [](int x, int y) { return x < 3 * y + 1 ? 3 : 1; }), 2, 3, false, 90},
        {"runs of 4..300 in every class",
         bitmap(720, 8, [](int x, int y) { return (x / (4 + 37 * y)) % 4; }), 0, 100, true, 0},
        {"menu button frames", buttonFrames(720, 480), 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubpictureUnit u;
        u.bitmap = c.bitmap;
        u.x = c.x;
        u.y = c.y;
        u.colour = {6, 9, 12, 15};
        u.contrast = {0, 15, 8, 15};
        u.forced = c.forced;
        u.stopDelay = c.stopDelay;
        const auto bytes = encodeSubpicture(u);
        ASSERT_TRUE(bytes);
        const Decoded d = decode(*bytes);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.forced, c.forced);
        EXPECT_EQ(d.endMs, c.stopDelay ? uint32_t(c.stopDelay * 1024 / 90) : 0u);
        int wrong = 0;
        for (int py = 0; py < c.y + c.bitmap.height + 2; ++py)
            for (int px = 0; px < c.x + c.bitmap.width + 2; ++px)
                wrong += expectedAt(u, px, py) != d.at(px, py);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Subpicture, SmallUnitByteLayout) {
    // 4x2: top line 0,0,1,1 (runs of 2), bottom line a run of 4 of class 3.
    SubpictureUnit u;
    u.bitmap = {4, 2, {0, 0, 1, 1, 3, 3, 3, 3}};
    u.x = 16;
    u.y = 300;
    u.colour = {1, 2, 3, 4};
    u.contrast = {0, 15, 15, 7};
    u.forced = true;
    const auto bytes = encodeSubpicture(u);
    ASSERT_TRUE(bytes);
    const std::vector<uint8_t> expected = {
        0x00, 0x1E, 0x00, 0x06,                    // size 30, control sequences at 6
        0x89,                                      // top: 2 of 0 (1000), 2 of 1 (1001)
        0x13,                                      // bottom: 4 of 3 (0001 0011)
        0x00, 0x00, 0x00, 0x06,                    // delay 0, the last sequence (itself)
        0x00,                                      // forced start
        0x03, 0x43, 0x21,                          // colours e2 e1 pattern background
        0x04, 0x7F, 0xF0,                          // contrasts
        0x05, 0x01, 0x00, 0x13, 0x12, 0xC1, 0x2D,  // x 16..19, y 300..301
        0x06, 0x00, 0x04, 0x00, 0x05,              // field offsets
        0xFF};
    EXPECT_EQ(*bytes, expected);
}

TEST(Subpicture, RefusesWhatDoesNotFit) {
    SubpictureUnit u;
    u.bitmap = noise(720, 576, 2);  // short runs all over: far past the unit limit
    EXPECT_FALSE(encodeSubpicture(u));
    u.bitmap = bitmap(8, 8, [](int, int) { return 0; });
    u.x = 4090;  // past the 12-bit coordinates
    EXPECT_FALSE(encodeSubpicture(u));
    u.x = 0;
    u.bitmap.pixels.pop_back();
    EXPECT_FALSE(encodeSubpicture(u));
    u.bitmap = buttonFrames(720, 576);
    EXPECT_TRUE(encodeSubpicture(u));
}

}  // namespace
}  // namespace morvane
