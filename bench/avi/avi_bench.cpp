// Frames per second of getVideoFrame on a raw and an MPEG-4 (DIVX) AVI,
// against `ffmpeg -i X -f null -` decoding the same file in the same run.
// Prints the ratio ours / ffmpeg; it never passes or fails.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "job/avi_source.h"
#include "job/input_analysis.h"

// Passed on so that the child processes get this program's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the command and returns its exit status, or -1 when it couldn't start or was ended by
// a signal. Its output isn't redirected, which is why the ffmpeg calls ask for errors only.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Frames per second of fetching every frame in order, as the encoder does.
double ourFramesPerSecond(const std::string& path, int* frames) {
    // On failure here *frames keeps the caller's value.
    if (!morvane::analyseInput(path.c_str()) || !morvane::openStreams()) return 0;
    *frames = morvane::outputFrameCount();
    // Started after analysis and opening, so only the fetching is timed; the ffmpeg figure covers
    // its whole process.
    auto start = Clock::now();
    for (int32_t n = 0; n < *frames; ++n) {
        uint8_t* pixels = nullptr;
        int32_t stride = 0;
        morvane::VideoFrameStatus status{};
        if (morvane::getVideoFrame(0, n, &pixels, &stride, &status) != 0) return 0;
    }
    // Taken before the streams are closed, to leave the clean-up out of the time.
    double fps = *frames / seconds(start);
    morvane::closeStreams();
    morvane::releaseFrameBuffer();
    morvane::freeAudioBuffers();
    return fps;
}

// Decodes the video without audio and throws the result away. `frames` only serves as the
// dividend; a failed run gives 0.
double ffmpegFramesPerSecond(const std::string& path, int frames) {
    auto start = Clock::now();
    if (run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-an", "-f", "null", "-"}) != 0)
        return 0;
    return frames / seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 500;
    char folder[] = "/tmp/avi-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    // The clip has 25 frames a second, so the default 500 frames need 20 s.
    const std::string duration = std::to_string(frames / 25.0);
    struct Case {
        const char* name;
        std::vector<std::string> codec;
    } cases[] = {{"raw bgr24", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}},
                 {"mpeg4 DIVX", {"-c:v", "mpeg4", "-vtag", "DIVX", "-q:v", "4", "-bf", "2"}}};
    std::printf("%-12s %8s %12s %12s %8s\n", "file", "frames", "ours fps", "ffmpeg fps", "ratio");
    for (const Case& c : cases) {
        const std::string path = dir + "/bench.avi";
        std::vector<std::string> make = {
            "ffmpeg", "-nostdin", "-v",
            "error",  "-y",       "-f",
            "lavfi",  "-i",       "testsrc2=size=720x576:rate=25:duration=" + duration};
        // ffmpeg applies options to the next file named, so the codec must stand after the input
        // and before the output path.
        make.insert(make.end(), c.codec.begin(), c.codec.end());
        make.push_back(path);
        if (run(make) != 0) {
            std::fprintf(stderr, "avi-bench: ffmpeg could not make the %s file\n", c.name);
            continue;
        }
        int n = 0;
        ffmpegFramesPerSecond(path, frames);  // warm the file cache for both
        // Has to run before the second ffmpeg pass, which divides by the n set here. If the file
        // can't be opened, n stays 0 and the ratio prints as 0.
        double ours = ourFramesPerSecond(path, &n);
        double theirs = ffmpegFramesPerSecond(path, n);
        std::printf("%-12s %8d %12.1f %12.1f %8.2f\n", c.name, n, ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0);
        std::remove(path.c_str());
    }
    rmdir(folder);
    return 0;
}
