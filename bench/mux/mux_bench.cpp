// Whole conversions, kavelo-convert against ffmpeg -target on the same AVI
// clip in the same run, for DVD also on the clip with heavy grain: wall
// time, peak RSS and their ratios (ours / ffmpeg).
// Then the multiplex stage alone on the kept elementary streams against
// ffmpeg's stream copy into the same format.
//
//   mux_bench [seconds] [runs] [source] [filters]
//
// Last, the DVD of a 1280x720 clip against the same clip at 720x576: what the
// larger source costs the whole job (decoding more pixels and scaling them),
// and the engine's scaling step alone on as many pictures, as a share of the
// job's CPU time. Then a 1920x1080 H.264 MP4 to DVD PAL, against ffmpeg on the
// same file, with the share of our CPU time that reading it takes.
//
// Wall time, peak RSS and CPU time (user + system) of each side and their
// ratios. Defaults: 10 s clips made with ffmpeg first, the fastest of 3
// alternating runs of each side, and the lavfi picture source testsrc2 (given the clip's
// size and rate). Other content shows how the speed depends on it, e.g.
// `mux_bench 10 3 mandelbrot` or `mux_bench 10 3 testsrc hue=H=t`.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "AVILib/yuv_scaler.h"
#include "any_input_case.h"
#include "child_run.h"
#include "job/encoding_run.h"
#include "job/presets.h"
#include "mux/multiplex_stage.h"

namespace {

using kavelo::bench::Measure;
using kavelo::bench::run;

// An MJPEG + 48 kHz PCM clip of the lavfi picture source, made by ffmpeg.
Measure makeClip(const std::string& picture, const std::string& seconds, const std::string& path) {
    return run({"ffmpeg", "-y",       "-f",       "lavfi", "-i",
                picture,  "-f",       "lavfi",    "-i",    "sine=frequency=440:sample_rate=48000",
                "-t",     seconds,    "-c:v",     "mjpeg", "-q:v",
                "3",      "-pix_fmt", "yuvj420p", "-c:a",  "pcm_s16le",
                "-ac",    "2",        path});
}

Measure faster(const Measure& a, const Measure& b) { return b.ok && b.seconds < a.seconds ? b : a; }

struct Target {
    const char* preset;  // kavelo-convert --preset
    const char* peer;    // ffmpeg -target
    const char* size;
    int32_t type;
    const char* video;    // elementary stream extension
    const char* peerMux;  // ffmpeg muxer of the format
    const char* name;     // of the row and the clip
    const char* grain;    // a filter that adds film grain, or ""
};

// Our multiplex stage in this process on the kept streams.
Measure ourMux(const Target& t, const std::string& dir) {
    using namespace morvane;
    EncodingRun& r = encodingRun();
    applyPreset(r.params, t.type, 1);
    std::snprintf(r.programFileName, sizeof r.programFileName, "%s/mux.mpg", dir.c_str());
    std::snprintf(r.videoStreamFileName, sizeof r.videoStreamFileName, "%s/ours%s", dir.c_str(),
                  t.video);
    std::snprintf(r.audioStreamFileName, sizeof r.audioStreamFileName, "%s/ours.mp2", dir.c_str());
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    m.ok = multiplexStreams(1, 1);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return m;
}

void printRow(const char* name, const Measure& ours, const Measure& peer, bool whole) {
    std::printf("%-9s %10.3f %10.3f %8.2f", name, ours.seconds, peer.seconds,
                ours.seconds / peer.seconds);
    if (whole) {
        std::printf(" %10.1f %10.1f %8.2f", ours.peakMb, peer.peakMb, ours.peakMb / peer.peakMb);
        std::printf(" %10.3f %10.3f %8.2f", ours.cpuSeconds, peer.cpuSeconds,
                    ours.cpuSeconds / peer.cpuSeconds);
    }
    std::printf("\n");
}

// Seconds the engine's scaling step takes for `pictures` decoded 1280x720
// 4:2:0 pictures to 720x576 (libswscale's cost does not depend on content).
double scalingSeconds(int pictures) {
    AVFrame* source = av_frame_alloc();
    source->width = 1280;
    source->height = 720;
    source->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(source, 0) < 0) {
        av_frame_free(&source);
        return -1;
    }
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? 360 : 720); ++y)
            for (int x = 0; x < (p ? 640 : 1280); ++x)
                source->data[p][y * source->linesize[p] + x] = uint8_t(x * 7 + y * 13 + p * 50);
    morvane::YuvScaler scaler;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pictures; ++i) scaler.scale(*source, AV_PIX_FMT_YUV420P, 720, 576);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    av_frame_free(&source);
    return seconds;
}

// The DVD of a 1280x720 clip (scaled to 720x576, 16:9) against the same clip
// already at 720x576, and the ratio to ffmpeg on the 1280x720 clip.
int scalingCase(const std::string& dir, const std::string& seconds, int runs,
                const std::string& source, const std::string& filters, const std::string& bin) {
    const std::string wide = dir + "/wide.avi", legal = dir + "/legal.avi";
    Measure made = makeClip(source + "=size=1280x720:rate=25" + filters, seconds, wide);
    Measure scaled = run({"ffmpeg", "-y", "-i", wide, "-vf", "scale=720:576:flags=bicubic", "-c:v",
                          "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj420p", "-c:a", "copy", legal});
    auto ours = [&](const std::string& clip) {
        return std::vector<std::string>{
            bin + "/kavelo-convert", "--preset", "dvd", "--tv", "pal", "--quiet", "-y", clip,
            dir + "/ours.mpg"};
    };
    const std::vector<std::string> peerArgs = {
        "ffmpeg", "-y", "-i", wide, "-target", "pal-dvd", "-threads", "2", dir + "/peer.mpg"};
    Measure wideRun = run(ours(wide)), legalRun = run(ours(legal)), peer = run(peerArgs);
    for (int r = 1; r < runs; ++r) {
        wideRun = faster(wideRun, run(ours(wide)));
        legalRun = faster(legalRun, run(ours(legal)));
        peer = faster(peer, run(peerArgs));
    }
    if (!made.ok || !scaled.ok || !wideRun.ok || !legalRun.ok || !peer.ok) {
        std::printf("dvd 720p  failed\n");
        return 1;
    }
    printRow("dvd 720p", wideRun, peer, true);
    std::printf(
        "dvd 720p against the same clip at 720x576 (%.3f s): the larger source takes "
        "%.1f %% of the job's wall time\n",
        legalRun.seconds, 100 * (wideRun.seconds - legalRun.seconds) / wideRun.seconds);
    const int pictures = int(std::atof(seconds.c_str()) * 25);
    double scaling = scalingSeconds(pictures);
    for (int r = 1; r < runs; ++r) scaling = std::min(scaling, scalingSeconds(pictures));
    std::printf(
        "dvd 720p scaling alone: %.3f s for %d pictures, %.1f %% of the job's %.3f s of "
        "CPU time\n",
        scaling, pictures, 100 * scaling / wideRun.cpuSeconds, wideRun.cpuSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "10";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string source = argc > 3 ? argv[3] : "testsrc2";
    const std::string filters = argc > 4 ? std::string(",") + argv[4] : "";
    // KAVELO_BIN_DIR measures another build's programs, e.g. the one before a change.
    const char* otherBin = std::getenv("KAVELO_BIN_DIR");
    const std::string bin = otherBin ? otherBin : KAVELO_BIN_DIR;
    char folder[] = "/tmp/mux_bench_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    // Grain is what a camera gives and what costs the encoder most: every
    // block has detail, the motion search finds no perfect matches.
    const Target targets[] = {
        {"dvd", "pal-dvd", "720x576", 4, ".m2v", "dvd", "dvd", ""},
        {"dvd", "pal-dvd", "720x576", 4, ".m2v", "dvd", "dvd-grain", ",noise=alls=20:allf=t+u"},
        {"vcd", "pal-vcd", "352x288", 1, ".m1v", "vcd", "vcd", ""}};
    std::printf("%-9s %10s %10s %8s %10s %10s %8s %10s %10s %8s\n", "", "ours s", "ffmpeg s",
                "ratio", "ours MB", "ffmpeg MB", "ratio", "ours cpu", "ffmpeg cpu", "ratio");
    int failures = 0;
    for (const Target& t : targets) {
        const std::string clip = dir + "/" + t.name + ".avi";
        Measure made =
            makeClip(source + "=size=" + t.size + ":rate=25" + filters + t.grain, seconds, clip);
        const std::vector<std::string> oursArgs = {
            bin + "/kavelo-convert", "--preset", t.preset, "--tv",           "pal", "--quiet",
            "--keep-streams",        "-y",       clip,     dir + "/ours.mpg"};
        const std::vector<std::string> peerArgs = {
            "ffmpeg", "-y", "-i", clip, "-target", t.peer, "-threads", "2", dir + "/peer.mpg"};
        Measure ours = run(oursArgs), peer = run(peerArgs);
        // On a shared machine one run can be slowed by others: the runs
        // alternate and the fastest of each side counts.
        for (int r = 1; r < runs; ++r) {
            ours = faster(ours, run(oursArgs));
            peer = faster(peer, run(peerArgs));
        }
        if (!made.ok || !ours.ok || !peer.ok) {
            std::printf("%-9s failed (clip %d, ours %d, ffmpeg %d)\n", t.name, made.ok, ours.ok,
                        peer.ok);
            ++failures;
            continue;
        }
        printRow(t.name, ours, peer, true);
        Measure mux = ourMux(t, dir);
        Measure peerMux =
            run({"ffmpeg", "-y", "-i", dir + "/ours" + t.video, "-i", dir + "/ours.mp2", "-c",
                 "copy", "-f", t.peerMux, dir + "/peer_mux.mpg"});
        if (!mux.ok || !peerMux.ok) {
            std::printf("%-9s mux failed (ours %d, ffmpeg %d)\n", t.name, mux.ok, peerMux.ok);
            ++failures;
            continue;
        }
        printRow((std::string(t.name) + " mux").c_str(), mux, peerMux, false);
    }
    failures += scalingCase(dir, seconds, runs, source, filters, bin);
    failures += kavelo::bench::anyInputCase(dir, seconds, runs, bin);
    run({"rm", "-rf", dir});
    return failures ? 1 : 0;
}
