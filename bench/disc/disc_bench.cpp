// What making a DVD adds to making its titles: kavelo-convert --disc dvd
// (image and folder) against kavelo-convert --preset dvd on each input, in
// the same run; wall time, CPU time and peak RSS, and the ratio disc / titles.
//
//   disc_bench [seconds] [titles] [runs] [tv]
//
// Defaults: three 10 s clips of ffmpeg's testsrc2 at 720x576 with a tone,
// the fastest of 3 alternating runs of each side, PAL.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "clip_maker.h"

namespace {

using kavelo::bench::Measure;
using kavelo::bench::run;

const std::string kConvert = std::string(KAVELO_BIN_DIR) + "/kavelo-convert";

Measure add(const Measure& a, const Measure& b) {
    return {a.ok && b.ok, a.seconds + b.seconds, a.cpuSeconds + b.cpuSeconds,
            std::max(a.peakMb, b.peakMb)};
}

Measure faster(const Measure& a, const Measure& b) { return b.ok && b.seconds < a.seconds ? b : a; }

// Each title as its own .mpg, one job after the other.
Measure titles(const std::vector<std::string>& clips, const std::string& dir,
               const std::string& tv) {
    Measure total{true, 0, 0, 0};
    for (size_t i = 0; i < clips.size(); ++i)
        total = add(total, run({kConvert, "--quiet", "-y", "--preset", "dvd", "--tv", tv, clips[i],
                                dir + "/title" + std::to_string(i) + ".mpg"}));
    return total;
}

Measure disc(const std::vector<std::string>& clips, const std::string& output,
             const std::string& tv) {
    std::filesystem::remove_all(output);
    std::vector<std::string> argv = {kConvert, "--quiet", "--disc", "dvd",
                                     "--tv",   tv,        "-o",     output};
    argv.insert(argv.end(), clips.begin(), clips.end());
    return run(argv);
}

void print(const char* what, const Measure& m, const Measure& base) {
    std::printf("%-22s %7.2f s wall %7.2f s CPU %7.1f MB peak   wall x%.3f (%+.1f %%)\n", what,
                m.seconds, m.cpuSeconds, m.peakMb, m.seconds / base.seconds,
                100 * (m.seconds / base.seconds - 1));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string seconds = argc > 1 ? argv[1] : "10";
    const int count = argc > 2 ? std::atoi(argv[2]) : 3;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string tv = argc > 4 ? argv[4] : "pal";
    char pattern[] = "/tmp/disc-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    std::vector<std::string> clips;
    for (int i = 0; i < count; ++i) {
        clips.push_back(dir + "/clip" + std::to_string(i) + ".avi");
        kavelo::clips::Clip clip;
        clip.size = "720x576";
        clip.seconds = seconds;
        clip.tone = 300 + 100 * i;
        clip.codec = kavelo::clips::mjpegPcm(3);
        const Measure made = run(kavelo::clips::ffmpegCommand(clip, clips.back()));
        if (!made.ok) {
            std::fprintf(stderr, "ffmpeg could not make the clips\n");
            return 1;
        }
    }
    Measure base, image, folder;
    for (int r = 0; r < runs; ++r) {
        base = r ? faster(base, titles(clips, dir, tv)) : titles(clips, dir, tv);
        image = r ? faster(image, disc(clips, dir + "/disc.iso", tv))
                  : disc(clips, dir + "/disc.iso", tv);
        folder =
            r ? faster(folder, disc(clips, dir + "/disc", tv)) : disc(clips, dir + "/disc", tv);
    }
    std::printf("%d titles of %s s, %s, fastest of %d runs\n", count, seconds.c_str(), tv.c_str(),
                runs);
    print("titles as .mpg (peer)", base, base);
    print("disc image (.iso)", image, base);
    print("disc folder", folder, base);
    std::filesystem::remove_all(dir);
    return base.ok && image.ok && folder.ok ? 0 : 1;
}
