/*
 * Changes the sample rate of 16-bit interleaved sound through a libswresample context. open builds
 * the context, first with soxr and then without; convert is called block by block and finally with
 * 0 frames to drain the filter; close frees the context and open may follow again. The context
 * carries filter state from one block to the next, so blocks must come in order.
 */
#include "AVILib/pcm_resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace morvane {
namespace {

SwrContext* makeContext(int32_t inputRate, int32_t outputRate, int32_t channels, bool soxr) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* ctx = nullptr;
    if (swr_alloc_set_opts2(&ctx, &layout, AV_SAMPLE_FMT_S16, outputRate, &layout,
                            AV_SAMPLE_FMT_S16, inputRate, 0, nullptr) < 0)
        return nullptr;
    if (soxr && av_opt_set(ctx, "resampler", "soxr", 0) < 0) {
        swr_free(&ctx);
        return nullptr;
    }
    // Resampled in floats and rounded to 16 bits without dither: soxr's own
    // 16-bit output dithers at random, so no two runs would write the same bytes.
    if (av_opt_set_sample_fmt(ctx, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0) < 0 ||
        av_opt_set_int(ctx, "dither_method", SWR_DITHER_NONE, 0) < 0) {
        swr_free(&ctx);
        return nullptr;
    }
    // swr_free also sets ctx to null, so a failed start returns null and open can try the other
    // engine.
    if (swr_init(ctx) < 0) swr_free(&ctx);
    return ctx;
}

}  // namespace

bool PcmResampler::open(int32_t inputRate, int32_t outputRate, int32_t channels) {
    close();
    if (inputRate <= 0 || outputRate <= 0 || channels < 1 || channels > 2) return false;
    channels_ = channels;
    // soxr is an optional part of libswresample: fall back to its own engine.
    context_ = makeContext(inputRate, outputRate, channels, true);
    soxr_ = context_ != nullptr;
    if (!context_) context_ = makeContext(inputRate, outputRate, channels, false);
    return context_ != nullptr;
}

void PcmResampler::close() {
    swr_free(&context_);
    soxr_ = false;
}

const int16_t* PcmResampler::convert(const int16_t* input, int32_t frames, int32_t* outputFrames) {
    *outputFrames = 0;
    if (!context_) return nullptr;
    // An upper bound that counts samples still held in the filter; the true number comes from
    // swr_convert.
    const int room = swr_get_out_samples(context_, frames);
    if (room <= 0) return output_.data();
    output_.resize(size_t(room) * size_t(channels_));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(output_.data())};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(input)};
    // A null input tells libswresample to flush, so 0 frames belongs at the end of the sound.
    // Interleaved samples need just one plane pointer.
    const int got = swr_convert(context_, out, room, frames > 0 ? in : nullptr, frames);
    *outputFrames = got > 0 ? got : 0;
    return output_.data();
}

}  // namespace morvane
