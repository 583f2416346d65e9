/*
 * Times whole conversions of a generated HD clip as child processes, then repeats the reading
 * steps inside this process to split our CPU time among them. Each step is measured by a full pass
 * over the file, and the cost of the steps it depends on is subtracted. The shares are therefore
 * estimates set against the CPU time of our fastest run, and need not add up to 100 %.
 */
#include "any_input_case.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "base/picture_plan.h"
#include "child_run.h"
#include "container_source/picture_placer.h"
#include "container_source/picture_shaper.h"
#include "container_source/stream_decoder.h"
#include "job/presets.h"

namespace kavelo::bench {
namespace {

// CPU seconds of this process (every thread) that work takes, to compare
// with the job's CPU time on a machine others share.
double secondsOf(const std::function<void()>& work) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec * 1e-9;
    };
    const double start = now();
    work();
    return now() - start;
}

// Reading every packet of the file, nothing decoded.
void demuxAll(const std::string& file) {
    std::string why;
    AVFormatContext* f = morvane::openContainer(file.c_str(), &why);
    // One packet serves the whole file; each read hands over a reference that must be dropped
    // before the next.
    AVPacket* p = av_packet_alloc();
    while (f && p && av_read_frame(f, p) >= 0) av_packet_unref(p);
    // Both release calls accept null, so a failed open or allocation needs no branch of its own.
    av_packet_free(&p);
    avformat_close_input(&f);
}

// Each decoded picture through `use` (null: decoding alone).
void decodeAll(const std::string& file, const std::function<void(AVFrame*)>& use) {
    morvane::StreamDecoder decoder;
    std::string why;
    if (!decoder.open(file.c_str(), 0, &why)) return;
    while (AVFrame* frame = decoder.next())
        if (use) use(frame);
}

struct Shares {
    double demux = 0, decode = 0, deinterlace = 0, scale = 0;
};

// Seconds of each step as the job does it; deinterlacing as it would cost
// were the pictures interlaced (bwdif, one frame per frame).
Shares stepSeconds(const std::string& file) {
    Shares s;
    // Demuxing is measured first because every later pass reads the file too: a 5 s decoding pass
    // after 0.2 s of demuxing counts as 4.8 s of decoding.
    s.demux = secondsOf([&] { demuxAll(file); });
    s.decode = secondsOf([&] { decodeAll(file, nullptr); }) - s.demux;
    morvane::PictureShaper shaper;
    morvane::ShapeSteps steps;
    steps.deinterlace = true;
    shaper.setSteps(steps);
    AVFrame* out = av_frame_alloc();
    const double withBwdif = secondsOf([&] {
        decodeAll(file, [&](AVFrame* frame) {
            // The generated clip is progressive, so the flag has to be set before the push.
            frame->interlaced_frame = 1;
            shaper.push(frame);
            while (shaper.pull(out)) av_frame_unref(out);
        });
    });
    av_frame_free(&out);
    // Decoding already excludes demuxing, so both are taken off: 7 s - 4.8 s - 0.2 s leaves 2 s.
    s.deinterlace = withBwdif - s.decode - s.demux;
    morvane::PicturePlacer placer;
    // Opened outside the timed work, with the size of the generated clip.
    placer.open(morvane::planPicture(morvane::kDvd, true, 1920, 1080));
    const double withScaling =
        secondsOf([&] { decodeAll(file, [&](AVFrame* frame) { placer.place(*frame); }); });
    s.scale = withScaling - s.decode - s.demux;
    return s;
}

// A failed b never replaces a, so a later run that stopped early cannot win by being short.
Measure faster(const Measure& a, const Measure& b) { return b.ok && b.seconds < a.seconds ? b : a; }

}  // namespace

// The clip and both outputs stay in dir, which the caller removes; bin is the folder holding
// kavelo-convert.
int anyInputCase(const std::string& dir, const std::string& seconds, int runs,
                 const std::string& bin) {
    const std::string clip = dir + "/hd.mp4";
    const Measure made =
        run({"ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi",
             "-i", "sine=frequency=440:sample_rate=48000", "-t", seconds, "-c:v", "libx264",
             "-preset", "veryfast", "-crf", "20", "-c:a", "aac", clip});
    const std::vector<std::string> ours = {bin + "/kavelo-convert", "--preset", "dvd", "--tv",
                                           "pal", "--quiet", "-y", clip, dir + "/ours.mpg"};
    const std::vector<std::string> peer = {"ffmpeg",  "-y", "-i",           clip,
                                           "-target", "pal-dvd", "-threads", "2",
                                           dir + "/peer.mpg"};
    Measure o = run(ours), p = run(peer);
    for (int r = 1; r < runs; ++r) {
        o = faster(o, run(ours));
        p = faster(p, run(peer));
    }
    if (!made.ok || !o.ok || !p.ok) {
        std::printf("dvd mp4   failed (clip %d, ours %d, ffmpeg %d)\n", made.ok, o.ok, p.ok);
        return 1;
    }
    std::printf("%-9s %10.3f %10.3f %8.2f %10.1f %10.1f %8.2f\n", "dvd mp4", o.seconds, p.seconds,
                o.seconds / p.seconds, o.peakMb, p.peakMb, o.peakMb / p.peakMb);
    const Shares s = stepSeconds(clip);
    // Differences between separate passes can fall below zero for a cheap step, which then shows
    // as 0 %; 2 s out of 8 s shows as 25 %.
    auto share = [&](double step) { return 100 * std::max(step, 0.0) / o.cpuSeconds; };
    std::printf("dvd mp4 (1920x1080 H.264) share of our %.3f s of CPU time: demuxing %.1f %%, "
                "decoding %.1f %%, deinterlacing (were it interlaced) %.1f %%, scaling %.1f %%\n",
                o.cpuSeconds, share(s.demux), share(s.decode), share(s.deinterlace),
                share(s.scale));
    return 0;
}

}  // namespace kavelo::bench
