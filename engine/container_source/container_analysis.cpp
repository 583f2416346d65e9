// Analysis of a file in any container: its streams, the first picture (time
// zero, field order, size as displayed), the display matrix, the durations.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/progress.h"
#include "container_source/container_source.h"
#include "container_source/container_state.h"
#include "container_source/picture_facts.h"

namespace morvane {
namespace {

constexpr int64_t kEndProbeUs = 5000000;  // the end is looked for in the last 5 s
constexpr int64_t kHeldPictureUs = 1000000;  // sound this much longer holds the last picture
constexpr int64_t kCutShortUs = 500000;  // pictures ending this much before the header says: cut

// The sound track: the n-th of the file, else the one flagged default, else the first.
int chooseAudioStream(const AVFormatContext& f, int32_t track) {
    int first = -1, counted = 0;
    for (unsigned i = 0; i < f.nb_streams; ++i) {
        const AVStream* s = f.streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (track > 0 && ++counted == track) return int(i);
        if (track > 0) continue;
        if (s->disposition & AV_DISPOSITION_DEFAULT) return int(i);
        if (first < 0) first = int(i);
    }
    return track > 0 ? -1 : first;
}

// The last presentation end of a stream, from the packets of its last seconds
// (or of all, when its end holds none: a file cut short); -1 if none. A
// packet without a duration (FLV) lasts `packetUs`.
int64_t streamEndUs(const char* path, int index, int64_t packetUs, bool fromEnd = true) {
    std::string why;
    AVFormatContext* f = openContainer(path, &why);
    if (!f) return -1;
    const AVStream* s = f->streams[index];
    const bool seek = fromEnd && f->duration > kEndProbeUs;
    if (seek) {
        const int64_t start = f->start_time != AV_NOPTS_VALUE ? f->start_time : 0;
        av_seek_frame(f, -1, start + f->duration - kEndProbeUs, AVSEEK_FLAG_BACKWARD);
    }
    int64_t end = -1;
    AVPacket* p = av_packet_alloc();
    while (p && av_read_frame(f, p) >= 0) {
        const int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (p->stream_index == index && t != AV_NOPTS_VALUE && !(p->flags & AV_PKT_FLAG_DISCARD))
            end = std::max(end, p->duration > 0 ? toMicroseconds(t + p->duration, s->time_base)
                                                 : toMicroseconds(t, s->time_base) + packetUs);
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&f);
    return end < 0 && seek ? streamEndUs(path, index, packetUs, false) : end;
}

// The stream's nominal end when its packets tell nothing.
int64_t nominalEndUs(const AVFormatContext& f, const AVStream& s) {
    if (s.duration > 0) {
        const int64_t start = s.start_time != AV_NOPTS_VALUE ? s.start_time : 0;
        return toMicroseconds(start + s.duration, s.time_base);
    }
    const int64_t start = f.start_time != AV_NOPTS_VALUE ? f.start_time : 0;
    return f.duration > 0 ? start + f.duration : -1;
}

// Time stamps of whole tenths of a second or coarser, one tick a picture: a
// video rounded to its time base (an MP4 of time scale 1 makes each picture
// last a second) rather than pictures that last that long.
bool roundedToItsTimeBase(const AVStream& s) {
    const AVRational tick = s.time_base, rate = s.avg_frame_rate;
    if (tick.num <= 0 || tick.den <= 0 || rate.num <= 0 || rate.den <= 0) return false;
    if (int64_t(tick.num) * 10 < tick.den) return false;
    const double ticksPerPicture = double(rate.den) * tick.den / (double(rate.num) * tick.num);
    return ticksPerPicture < 1.5;
}

bool analyseVideo(InputAnalysis& a, ContainerFacts& facts, const AVFormatContext& f) {
    StreamDecoder decoder;
    std::string why;
    const int index = facts.videoIndex;
    const AVFrame* first = decoder.open(a.inputPath, index, &why) ? decoder.next() : nullptr;
    if (!first) {
        const char* container = f.iformat->long_name ? f.iformat->long_name : f.iformat->name;
        if (why.empty())
            why = std::string("its video (") + avcodec_get_name(f.streams[index]->codecpar->codec_id) +
                  " in " + container + ") gives no picture";
        postMessage("The file cannot be converted: %s.", why.c_str());
        return false;
    }
    const AVStream& s = *decoder.stream();
    if (roundedToItsTimeBase(s)) {
        postMessage(
            "The file cannot be converted: its video time base of %d/%d s is too coarse "
            "to time its pictures (each would last %g s).",
            s.time_base.num, s.time_base.den, av_q2d(s.time_base));
        return false;
    }
    const int64_t time = decoder.timeOf(*first);
    facts.startUs = time != AV_NOPTS_VALUE ? toMicroseconds(time, s.time_base) : 0;
    const PictureFacts picture = pictureFactsOf(s, *first);
    facts.turn = picture.turn;
    facts.interlaced = picture.interlaced;
    facts.topFieldFirst = picture.topFieldFirst;
    facts.frameRate = s.avg_frame_rate.num > 0 ? s.avg_frame_rate : s.r_frame_rate;
    const bool sideways = facts.turn.rotation == 90 || facts.turn.rotation == 270;
    a.width = sideways ? first->height : first->width;
    a.height = sideways ? first->width : first->height;
    AVRational sar = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(&f),
                                                  const_cast<AVStream*>(&s),
                                                  const_cast<AVFrame*>(first));
    if (sar.num > 0 && sar.den > 0) {
        if (sideways) std::swap(sar.num, sar.den);
        a.displayAspect = double(a.width) * sar.num / (double(a.height) * sar.den);
    } else {
        a.displayAspect = double(a.width) / a.height;
    }
    const AVRational rate = facts.frameRate.num > 0 ? facts.frameRate : AVRational{25, 1};
    int64_t end = streamEndUs(a.inputPath, index, int64_t(1000000) * rate.den / rate.num);
    const int64_t promised = nominalEndUs(f, s);
    if (end < 0) end = promised;
    if (promised > end + kCutShortUs) {
        a.endsAtMicroseconds = std::max<int64_t>(end - facts.startUs, 0);
        a.promisedMicroseconds = promised - facts.startUs;
    }
    facts.videoDurationUs = std::max<int64_t>(end - facts.startUs, 0);
    a.durationMicroseconds = facts.videoDurationUs;
    a.interlaced = facts.interlaced;
    a.topFieldFirst = facts.topFieldFirst;
    if (facts.frameRate.num > 0 && facts.frameRate.den > 0) {
        a.videoRate = uint32_t(facts.frameRate.num);
        a.videoScale = uint32_t(facts.frameRate.den);
    }
    a.bitsPerPixel = 32;
    a.lastFrame = 0;
    a.frameCount = 1;
    a.videoUsable = 1;
    return true;
}

// Sound that cannot be used leaves the job video-only, as with an AVI.
void analyseAudio(InputAnalysis& a, ContainerFacts& facts, const AVFormatContext& f) {
    const int index = facts.audioIndex;
    const AVCodecParameters& p = *f.streams[index]->codecpar;
    if (!avcodec_find_decoder(p.codec_id)) {
        std::snprintf(a.audioProblem, sizeof a.audioProblem, "the sound's codec %s has no decoder",
                      avcodec_get_name(p.codec_id));
        return;
    }
    if (p.sample_rate <= 0) {
        std::snprintf(a.audioProblem, sizeof a.audioProblem, "the sound has no usable sample rate");
        return;
    }
    a.streamSampleRate = a.sourceSampleRate = p.sample_rate;
    a.channels = p.ch_layout.nb_channels == 1 ? 1 : 2;
    a.bitsPerSample = 16;
    a.audioFormatTag = int32_t(p.codec_id);
    const AVStream& s = *f.streams[index];
    if (facts.videoIndex < 0 && s.start_time != AV_NOPTS_VALUE)
        facts.startUs = toMicroseconds(s.start_time, s.time_base);  // sound alone: its own start
    int64_t end = streamEndUs(a.inputPath, index, 0);
    if (end < 0) end = nominalEndUs(f, s);
    facts.audioDurationUs = std::max<int64_t>(end - facts.startUs, 0);
    if (facts.videoIndex < 0) a.durationMicroseconds = facts.audioDurationUs;
    a.audioDecodable = 1;
}

}  // namespace

bool isAviFile(const char* path) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return false;
    unsigned char head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "AVI ", 4) == 0;
}

void setContainerAudioTrack(int32_t track) { containerSource().audioTrack = std::max(track, 0); }

int32_t missingAudioTrack() {
    const ContainerSource& c = containerSource();
    const bool lacking =
        inputAnalysis().containerSource && c.audioTrack > 0 && c.facts.audioIndex < 0;
    return lacking ? c.audioTrack : 0;
}

bool analyseContainer(InputAnalysis& a) {
    ContainerSource& c = containerSource();
    c.facts = ContainerFacts{};
    std::string why;
    AVFormatContext* f = openContainer(a.inputPath, &why);
    if (!f) {
        postMessage("The file cannot be converted: %s.", why.c_str());
        return false;
    }
    c.facts.videoIndex = videoStreamOf(*f);
    c.facts.audioIndex = chooseAudioStream(*f, c.audioTrack);
    bool ok = c.facts.videoIndex >= 0 || c.facts.audioIndex >= 0;
    if (!ok) postMessage("The file cannot be converted: it has neither video nor sound.");
    if (c.audioTrack > 0 && c.facts.audioIndex < 0)
        std::snprintf(a.audioProblem, sizeof a.audioProblem, "the file has no sound track %d",
                      c.audioTrack);
    a.containerSource = 1;
    a.frameRateFactor = 1.0;
    if (ok && c.facts.videoIndex >= 0) ok = analyseVideo(a, c.facts, *f);
    if (ok && c.facts.audioIndex >= 0) analyseAudio(a, c.facts, *f);
    // A picture that ends long before its sound (a cover, a still) stays on
    // screen for the whole sound rather than cutting it short.
    if (a.videoUsable && a.audioDecodable &&
        c.facts.audioDurationUs > c.facts.videoDurationUs + kHeldPictureUs)
        a.durationMicroseconds = c.facts.audioDurationUs;
    avformat_close_input(&f);
    return ok;
}

}  // namespace morvane
