/*
 * Picks one representative picture of a video for each requested time. The decoder is moved near
 * the target and the pictures from there on are scored by their luma, stopping at the first lively
 * one or else keeping the best seen. One decoder serves all the times in turn, and a program that
 * cannot be opened yields empty pictures rather than an error.
 */
#include "disc/menu/thumbnails.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "container_source/stream_decoder.h"

namespace morvane {
namespace {

constexpr int kMostTries = 75;  // pictures looked at after each time
constexpr double kLively = 24;  // spread of the luma that makes a picture worth showing

// How much a picture shows: the spread of its luma, zero when mostly black.
double liveliness(const AVFrame& f) {
    double sum = 0, squares = 0;
    int64_t n = 0;
    for (int y = 0; y < f.height; y += 4)
        for (int x = 0; x < f.width; x += 4) {
            const double v = f.data[0][y * f.linesize[0] + x];
            sum += v, squares += v * v, ++n;
        }
    const double mean = sum / double(n);
    if (mean < 28) return 0;
    // Standard deviation: samples half at 50 and half at 100 have mean 75 and spread 25, just past
    // kLively. Rounding can take a flat picture's variance below zero, hence the max.
    return std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
}

RgbPicture toPicture(const AVFrame& f, int32_t lines) {
    AVRational sar = f.sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = {1, 1};
    const double aspect = double(f.width) * sar.num / (double(f.height) * sar.den);
    // The width is rounded to an even number: 720 x 576 with 16:15 pixels has aspect 4:3, so 180
    // lines give 240.
    RgbPicture p{int32_t(std::lround(lines * aspect / 2) * 2), lines, {}};
    p.pixels.resize(size_t(p.width * p.height));
    SwsContext* sws = sws_getContext(f.width, f.height, AVPixelFormat(f.format), p.width, p.height,
                                     AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) return {};
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(p.pixels.data())};
    const int stride[1] = {p.width * 4};
    sws_scale(sws, f.data, f.linesize, 0, f.height, out, stride);
    sws_freeContext(sws);
    for (uint32_t& px : p.pixels) px &= 0xFFFFFF;
    return p;
}

class Grabber {
public:
    Grabber(const std::string& path, int32_t lines) : lines_(lines) {
        AVFormatContext* format = openContainer(path.c_str(), nullptr);
        if (!format) return;
        // This first opening only finds the stream number; the decoder then opens the path for
        // itself. After a failure here at() finds the decoder closed and returns empty pictures.
        const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        avformat_close_input(&format);
        if (video < 0 || !decoder_.open(path.c_str(), video, nullptr)) return;
        start_ =
            decoder_.stream()->start_time == AV_NOPTS_VALUE ? 0 : decoder_.stream()->start_time;
    }

    RgbPicture at(double seconds) {
        if (!decoder_.isOpen()) return {};
        const AVStream& s = *decoder_.stream();
        // Seconds count from the stream's own start: 10 s in a 1/25 time base with start_ 5 gives
        // 255.
        const int64_t target = start_ + int64_t(seconds / av_q2d(s.time_base));
        // A still picture cannot seek, and needs not.
        if (seconds > 0 && !decoder_.seek(target)) return {};
        RgbPicture best;
        // Lower than any score, so even a black picture, scored 0, is kept until a better one
        // comes.
        double bestScore = -1;
        for (int tries = 0; tries < kMostTries;) {
            AVFrame* f = decoder_.next();
            if (!f) break;
            // Pictures before the target are passed over without using up a try.
            if (decoder_.timeOf(*f) < target) continue;
            ++tries;
            const double score = liveliness(*f);
            if (score > bestScore) bestScore = score, best = toPicture(*f, lines_);
            if (score >= kLively) break;
        }
        return best;
    }

private:
    StreamDecoder decoder_;
    int64_t start_ = 0;
    int32_t lines_;
};

}  // namespace

std::vector<RgbPicture> grabThumbnails(const std::string& program,
                                       const std::vector<double>& seconds, int32_t lines) {
    Grabber grabber(program, lines);
    std::vector<RgbPicture> pictures;
    for (double s : seconds) pictures.push_back(grabber.at(s));
    return pictures;
}

}  // namespace morvane
