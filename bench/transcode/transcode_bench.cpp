// "ALL to DivX" and "ALL to AVI" against ffmpeg on the same H.264 + AAC MP4
// clips (1080p30, 720p and SD) in the same run: wall time, peak RSS, the
// written file's bit rate, and their ratios (ours / ffmpeg). Each side runs as
// a child process, the fastest of a few alternating runs counting.
//
//   transcode_bench [seconds] [runs]
//
// ffmpeg's side: -c:v mpeg4 -vtag DIVX -b:v (0.2 bit per pixel) -bf 2 -c:a
// libmp3lame -b:a 192k (our DivX) and -c:v mjpeg -q:v 3 -c:a pcm_s16le (about
// jpegenc's 90).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "child_run.h"
#include "clip_maker.h"
#include "morvane.h"

namespace {

using kavelo::bench::Measure;
using kavelo::bench::run;

std::mutex g_lock;
std::condition_variable g_ended;
int g_result = 0;  // 0 while running, then 100 or -1

bool onProgress(int32_t percent, int32_t) {
    if (percent == 100 || percent == -1) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_result = percent;
        g_ended.notify_all();
    }
    return true;
}

// The child side of our measurement: one conversion through the facade.
int convert(const char* mode, const char* in, const char* out) {
    MorvaneEngine* engine = NEW_MORVANE();
    const bool divx = std::strcmp(mode, "divx") == 0;
    const bool started = divx ? engine->ConvertToDivx(in, out, 0, onProgress, 0)
                              : engine->ConvertToAvi(in, out, 0, onProgress, 0);
    if (!started) return 2;
    std::unique_lock<std::mutex> hold(g_lock);
    g_ended.wait(hold, [] { return g_result != 0; });
    hold.unlock();
    engine->Release();
    return g_result == 100 ? 0 : 1;
}

struct Clip {
    const char* name;
    int width;
    int height;
    int rate;
};

// Mbit/s of a file that lasts seconds.
double megabitsPerSecond(const std::string& file, double seconds) {
    struct stat facts {};
    return stat(file.c_str(), &facts) == 0 ? double(facts.st_size) * 8e-6 / seconds : 0;
}

struct Mode {
    const char* name;
    std::vector<std::string> ffmpeg;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0)
        return convert(argv[2], argv[3], argv[4]);
    const std::string seconds = argc > 1 ? argv[1] : "10";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char folder[] = "/tmp/transcode-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    const std::string self = "/proc/self/exe";
    char exe[4096] = {};
    if (readlink(self.c_str(), exe, sizeof exe - 1) < 0) return 1;
    const Clip clips[] = {{"1080p", 1920, 1080, 30}, {"720p", 1280, 720, 25}, {"SD", 720, 576, 25}};
    std::printf("%-6s %-5s %9s %9s %7s %9s %9s %7s %9s %9s\n", "clip", "mode", "ours s", "ffmpeg s",
                "ratio", "ours MB", "ffmpeg MB", "ratio", "ours Mb/s", "ffm Mb/s");
    for (const Clip& clip : clips) {
        const std::string bitRate =
            std::to_string(std::lround(0.2 * clip.width * clip.height * clip.rate));
        const Mode modes[] = {
            {"divx",
             {"-c:v", "mpeg4", "-vtag", "DIVX", "-b:v", bitRate, "-bf", "2", "-c:a", "libmp3lame",
              "-b:a", "192k"}},
            {"avi", {"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"}},
        };
        const std::string in = dir + "/" + clip.name + ".mp4";
        kavelo::clips::Clip source;
        source.size = std::to_string(clip.width) + "x" + std::to_string(clip.height);
        source.rate = std::to_string(clip.rate);
        source.seconds = seconds;
        source.codec = kavelo::clips::h264Aac();
        const Measure made = run(kavelo::clips::ffmpegCommand(source, in));
        if (!made.ok) return 1;
        for (const Mode& mode : modes) {
            Measure ours, peer;
            for (int r = 0; r < runs; ++r) {
                const Measure a = run({exe, "--convert", mode.name, in, dir + "/ours.avi"});
                std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", in};
                argv.insert(argv.end(), mode.ffmpeg.begin(), mode.ffmpeg.end());
                argv.push_back(dir + "/peer.avi");
                const Measure b = run(argv);
                if (!ours.ok || (a.ok && a.seconds < ours.seconds)) ours = a;
                if (!peer.ok || (b.ok && b.seconds < peer.seconds)) peer = b;
            }
            if (!ours.ok || !peer.ok) {
                std::printf("%-6s %-5s failed (ours %d, ffmpeg %d)\n", clip.name, mode.name,
                            ours.ok, peer.ok);
                continue;
            }
            const double length = std::atof(seconds.c_str());
            std::printf("%-6s %-5s %9.2f %9.2f %7.2f %9.1f %9.1f %7.2f %9.2f %9.2f\n", clip.name,
                        mode.name, ours.seconds, peer.seconds, ours.seconds / peer.seconds,
                        ours.peakMb, peer.peakMb, ours.peakMb / peer.peakMb,
                        megabitsPerSecond(dir + "/ours.avi", length),
                        megabitsPerSecond(dir + "/peer.avi", length));
        }
    }
    run({"rm", "-rf", dir});
    return 0;
}
