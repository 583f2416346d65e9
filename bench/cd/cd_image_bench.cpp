// The SuperVCD image writer against vcdimager on the same program stream in
// the same run: wall time, CPU time, peak RSS and their ratios (ours / peer).
// Both sides run as child processes; ours is this program with --write.
//
//   cd_image_bench [seconds] [runs]
//
// Defaults: a 60 s SuperVCD program stream made by kavelo-convert from an
// ffmpeg clip, the fastest of 3 alternating runs of each side.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_run.h"
#include "clip_maker.h"
#include "disc/cd/cd_image.h"

namespace {

using kavelo::bench::Measure;
using kavelo::bench::run;

// The child side: one image of the program file.
int writeImage(const char* program, const char* cue) {
    morvane::disc::CdImageRequest r;
    r.format = morvane::disc::CdFormat::SuperVcd;
    r.cuePath = r.cueFile = cue;
    r.binFile = morvane::disc::binPathFor(cue);
    morvane::disc::ProgramScan scan;
    std::string error;
    if (!morvane::disc::scanProgram(program, scan, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    r.tracks = {morvane::disc::titleSource(program, scan)};
    if (!morvane::disc::writeCdImage(r, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

Measure fastest(const std::vector<std::string>& argv, Measure best) {
    const Measure m = run(argv);
    return m.ok && (!best.ok || m.seconds < best.seconds) ? m : best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write") return writeImage(argv[2], argv[3]);
    const std::string seconds = argc > 1 ? argv[1] : "60";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    char folder[] = "/tmp/cd-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder, avi = dir + "/clip.avi", mpg = dir + "/clip.mpg";
    kavelo::clips::Clip clip;
    clip.size = "480x576";
    clip.seconds = seconds;
    clip.sampleRate = 44100;
    clip.codec = kavelo::clips::mjpegPcm(3);
    const bool made = run(kavelo::clips::ffmpegCommand(clip, avi)).ok &&
                      run({std::string(KAVELO_BIN_DIR) + "/kavelo-convert", "--quiet", "-y",
                           "--preset", "svcd", avi, mpg})
                          .ok;
    Measure ours, peer;
    for (int i = 0; made && i < runs; ++i) {
        ours = fastest({"/proc/self/exe", "--write", mpg, dir + "/ours.cue"}, ours);
        peer = fastest(
            {"vcdimager", "-t", "svcd", "-c", dir + "/peer.cue", "-b", dir + "/peer.bin", mpg},
            peer);
    }
    run({"rm", "-rf", dir});
    if (!ours.ok || !peer.ok) {
        std::fprintf(stderr, "cd_image_bench: a side failed (ours %d, vcdimager %d)\n", ours.ok,
                     peer.ok);
        return 1;
    }
    std::printf("SuperVCD image of a %s s program stream, fastest of %d runs\n", seconds.c_str(),
                runs);
    std::printf("%-10s %9s %9s %9s\n", "", "wall s", "CPU s", "peak MB");
    std::printf("%-10s %9.3f %9.3f %9.1f\n", "ours", ours.seconds, ours.cpuSeconds, ours.peakMb);
    std::printf("%-10s %9.3f %9.3f %9.1f\n", "vcdimager", peer.seconds, peer.cpuSeconds,
                peer.peakMb);
    std::printf("%-10s %9.2f %9.2f %9.2f\n", "ours/peer", ours.seconds / peer.seconds,
                ours.cpuSeconds / peer.cpuSeconds, ours.peakMb / peer.peakMb);
    return 0;
}
