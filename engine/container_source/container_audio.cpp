// Sound of the container source: decoded, down-mixed to stereo and resampled
// to the job's rate (libswresample), one output picture's worth per call.
// Sound before the first picture is dropped, a gap before the sound's first
// sample and after its end is silence, so that picture and sound keep the
// source's relation.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "base/frame_timing.h"
#include "base/input_facts.h"
#include "container_source/container_source.h"
#include "container_source/container_state.h"

namespace morvane {
namespace {

constexpr int32_t kReadFailed = 4;
constexpr int32_t kNoMoreAudio = 50;

// Sample frames of the output from time zero to the end of output picture k.
int64_t samplesThrough(int64_t k, int32_t rate) {
    const FrameTiming& t = frameTiming();
    __extension__ typedef __int128 Wide;
    return int64_t(Wide(k + 1) * rate * t.outputScale / t.outputRate);
}

bool openResampler(ContainerAudio& au, const AVFrame& frame) {
    AVChannelLayout out{};
    av_channel_layout_default(&out, au.channels);
    AVChannelLayout in{};
    if (av_channel_layout_copy(&in, &frame.ch_layout) < 0 || in.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, frame.ch_layout.nb_channels);
    const int rc = swr_alloc_set_opts2(&au.resampler, &out, AV_SAMPLE_FMT_S16, au.rate, &in,
                                       AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    return rc >= 0 && swr_init(au.resampler) >= 0;
}

// Appends converted samples (null frame: what the resampler still holds).
bool convertInto(ContainerAudio& au, const AVFrame* frame) {
    const int inSamples = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(au.resampler, inSamples);
    if (room < 0) return false;
    const size_t used = au.queue.size();
    au.queue.resize(used + size_t(room) * size_t(au.channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(au.queue.data() + used)};
    const int got = swr_convert(au.resampler, out, room,
                                frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                inSamples);
    au.queue.resize(used + size_t(std::max(got, 0)) * size_t(au.channels));
    return got >= 0;
}

// The first decoded sound sets the sound's place against time zero.
void placeSound(ContainerAudio& au, const ContainerFacts& facts, const AVFrame& frame) {
    const int64_t time = au.decoder.timeOf(frame);
    if (time == AV_NOPTS_VALUE) return;
    const int64_t offsetUs = toMicroseconds(time, au.decoder.stream()->time_base) - facts.startUs;
    const int64_t offset = offsetUs * au.rate / 1000000;
    if (offset > 0)
        au.queue.assign(size_t(offset) * size_t(au.channels), 0);  // late sound: silence first
    else
        au.skip = -offset;  // early sound: dropped up to the first picture
}

// Decodes until the queue holds `wanted` sample frames or the sound ends.
void fill(ContainerAudio& au, const ContainerFacts& facts, int64_t wanted) {
    while (!au.ended && int64_t(au.queue.size()) / au.channels < wanted) {
        AVFrame* frame = au.decoder.next();
        if (!frame) {
            convertInto(au, nullptr);
            au.ended = true;
            break;
        }
        if (!au.resampler && !openResampler(au, *frame)) {
            au.ended = true;
            break;
        }
        if (!au.started) placeSound(au, facts, *frame);
        au.started = true;
        if (!convertInto(au, frame)) au.ended = true;
        const int64_t drop = std::min<int64_t>(au.skip, int64_t(au.queue.size()) / au.channels);
        au.queue.erase(au.queue.begin(), au.queue.begin() + drop * au.channels);
        au.skip -= drop;
    }
}

}  // namespace

void initContainerAudio() {
    ContainerSource& c = containerSource();
    const InputAnalysis& a = inputAnalysis();
    releaseContainerAudio();
    if (!a.audioUsable || c.facts.audioIndex < 0) return;
    std::string why;
    c.audio.rate = a.resampleRate;
    c.audio.channels = a.channels;
    c.audio.decoder.open(a.inputPath, c.facts.audioIndex, &why);
}

void releaseContainerAudio() {
    ContainerAudio& au = containerSource().audio;
    au.decoder.close();
    swr_free(&au.resampler);
    resetContainerAudio();
}

void resetContainerAudio() {
    ContainerAudio& au = containerSource().audio;
    std::vector<int16_t>().swap(au.queue);
    au.delivered = au.calls = au.skip = 0;
    au.started = au.ended = false;
}

int32_t readContainerAudio(int32_t, int32_t, int32_t* framesCovered, int32_t* byteCount,
                           const int16_t** buffer) {
    ContainerSource& c = containerSource();
    ContainerAudio& au = c.audio;
    const InputAnalysis& a = inputAnalysis();
    if (byteCount) *byteCount = 0;
    if (!a.audioUsable || !au.decoder.isOpen() || au.rate <= 0) return kReadFailed;
    const int64_t end = samplesThrough(au.calls, au.rate);
    fill(au, c.facts, end - au.delivered);
    const int64_t queued = int64_t(au.queue.size()) / au.channels;
    int64_t take = std::min(queued, end - au.delivered);
    // With video the sound lasts as long as the pictures: silence after its end.
    if (take < end - au.delivered && a.videoUsable) take = end - au.delivered;
    if (take <= 0) return kNoMoreAudio;
    const size_t values = size_t(take) * size_t(au.channels);
    const size_t fromQueue = std::min(values, au.queue.size());
    au.chunk.assign(au.queue.begin(), au.queue.begin() + ptrdiff_t(fromQueue));
    au.chunk.resize(values, 0);
    au.queue.erase(au.queue.begin(), au.queue.begin() + ptrdiff_t(fromQueue));
    au.delivered += take;
    ++au.calls;
    if (buffer) *buffer = au.chunk.data();
    if (byteCount) *byteCount = int32_t(values * 2);
    if (framesCovered) *framesCovered = 1;
    return 0;
}

}  // namespace morvane
