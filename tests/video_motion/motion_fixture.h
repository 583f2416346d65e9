// Shared set-up of the motion tests: encoder geometry, working parameters,
// kernel slots and owned pictures.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "job/encoding_run.h"
#include "video/encoder_state.h"
#include "video/kernels.h"
#include "video/yuv_frame.h"

namespace morvane::test {

// Fills the geometry of a 4:2:0 frame-picture sequence of width x height
// (multiples of 16) and the parameters of the presets' motion search.
inline void setGeometry(int32_t width, int32_t height) {
    VideoEncoder& v = videoEncoder();
    v.mb_width = width / 16;
    v.mb_height = v.mb_height2 = height / 16;
    v.width = width;
    v.height = height;
    v.chrom_width = width / 2;
    v.chrom_height = height / 2;
    v.block_count = 6;
    SettingsRecord& p = encodingRun().params;
    p.videoType = 1;
    p.M = 3;
    p.autoSearchRange = 58;
    p.progressiveSequence = 1;
    p.chromaFormat = 1;
    p.topFieldFirst = 0;
    for (int t = 0; t < 3; ++t) p.framePredFrameDct[t] = 1;
    encodingRun().cancelRequested = false;
}

inline void useKernels(KernelVariant variant) {
    kernelState().variant = variant;
    selectMotionKernels();
}

// A picture that owns its three planes, sized by the current geometry.
struct Picture {
    std::vector<uint8_t> planes[3];
    YuvFrame frame{};
    Picture() {
        const VideoEncoder& v = videoEncoder();
        planes[0].assign(size_t(v.width) * v.height, 128);
        for (int c = 1; c < 3; ++c) planes[c].assign(size_t(v.chrom_width) * v.chrom_height, 128);
        for (int c = 0; c < 3; ++c) frame.plane[c] = planes[c].data();
    }
    Picture(const Picture& other) : Picture() {
        for (int c = 0; c < 3; ++c) planes[c] = other.planes[c];
    }
    // Moving keeps the buffers, so the plane pointers stay valid.
    Picture(Picture&&) = default;
    Picture& operator=(Picture&&) = default;
    Picture& operator=(const Picture&) = delete;
    uint8_t& y(int32_t x, int32_t row) { return planes[0][size_t(row) * videoEncoder().width + x]; }
};

// Smooth random texture of w x h: noise blurred three times with a box of
// 2 * radius + 1 samples each way, contrast stretched back to the full range.
inline std::vector<uint8_t> texture(int32_t w, int32_t h, uint32_t seed, int32_t radius = 3) {
    std::mt19937 rng(seed);
    std::vector<double> a(size_t(w) * h);
    for (auto& v : a) v = double(rng() % 256);
    auto blur = [&](int32_t stepX, int32_t stepY) {
        std::vector<double> b(a.size());
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                double s = 0;
                int32_t n = 0;
                for (int32_t k = -radius; k <= radius; ++k) {
                    const int32_t xx = x + k * stepX, yy = y + k * stepY;
                    if (xx >= 0 && xx < w && yy >= 0 && yy < h) s += a[size_t(yy) * w + xx], ++n;
                }
                b[size_t(y) * w + x] = s / n;
            }
        }
        a.swap(b);
    };
    for (int pass = 0; pass < 3; ++pass) blur(1, 0), blur(0, 1);
    double mean = 0, deviation = 0;
    for (double v : a) mean += v;
    mean /= double(a.size());
    for (double v : a) deviation += (v - mean) * (v - mean);
    deviation = std::sqrt(deviation / double(a.size()));
    std::vector<uint8_t> out(a.size());
    for (size_t k = 0; k < a.size(); ++k)
        out[k] = uint8_t(std::clamp(int((a[k] - mean) / deviation * 50 + 128), 0, 255));
    return out;
}

}  // namespace morvane::test
