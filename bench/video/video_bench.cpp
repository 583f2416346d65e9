// The video stage against ffmpeg's MPEG-2/MPEG-1 encoder on the same clip, in
// the same run, both allowed both cores: frames per second and their ratio,
// PSNR-Y of both against the source at equal bit rate, and peak RSS.
//
//   video_bench [frames] [--ours-only | runs] [source]
//
// Default 150 frames and the fastest of 3 alternating runs of each side;
// --ours-only times one run of ours alone, for profiling. The clip is the
// lavfi source (default testsrc2, e.g. mandelbrot) with a scroll and noise.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job/encoding_run.h"
#include "job/presets.h"
#include "video/kernels.h"
#include "video/video_stage.h"

using namespace morvane;

namespace {

struct Target {
    const char* name;
    int32_t preset, width, height;
    const char* peerTarget;
    const char* extension;
};

const uint8_t* gPixels = nullptr;  // the whole clip, for the quality measure only
int gClipFile = -1;                // the encoder reads frames from here, like ffmpeg
int32_t gWidth = 0, gHeight = 0, gFrames = 0;
int32_t gRuns = 3;                 // timed runs of each side
std::string gSource = "testsrc2";  // lavfi picture source of the clip
std::vector<uint8_t> gTopDown;

// The raw clip is stored top row first; the source hands out bottom-up rows.
std::vector<uint8_t> gFlipped;

int32_t serveFrame(int32_t, int32_t frame, uint8_t** pixels, int32_t* stride,
                   VideoFrameStatus* status) {
    status->repeatCount = 0;
    if (frame >= gFrames) return 2;
    const size_t frameBytes = size_t(gWidth) * gHeight * 4;
    gTopDown.resize(frameBytes);
    if (pread(gClipFile, gTopDown.data(), frameBytes, off_t(frameBytes) * frame) !=
        ssize_t(frameBytes))
        return 4;
    const uint8_t* top = gTopDown.data();
    for (int32_t y = 0; y < gHeight; ++y) {
        std::memcpy(gFlipped.data() + size_t(gHeight - 1 - y) * gWidth * 4,
                    top + size_t(y) * gWidth * 4, gWidth * 4);
    }
    *pixels = gFlipped.data();
    *stride = gWidth * 4;
    status->resultCode = 0;
    return 0;
}
int32_t noAudio(int32_t, int32_t, int32_t*, int32_t*, const int16_t**) { return 4; }
int32_t zero() { return 0; }
const SourceCallTable kTable{serveFrame, noAudio, zero};

struct Measure {
    double seconds = 0, cpuSeconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs fn in a child process; wall time and the child's peak RSS.
template <typename Fn>
Measure inChild(Fn fn) {
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(fn() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKb = usage.ru_maxrss;
    m.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

Measure faster(const Measure& a, const Measure& b) { return b.ok && b.seconds < a.seconds ? b : a; }

bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    std::fseek(f, 0, SEEK_END);
    data.resize(size_t(std::ftell(f)));
    std::rewind(f);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    std::fclose(f);
    return data;
}

// PSNR-Y of a decoded stream against the clip's luma (integer BT.601 studio levels).
double psnrY(const std::string& stream, const std::string& dir) {
    const std::string yuv = dir + "/decoded.yuv";
    if (!run({"ffmpeg", "-v", "error", "-y", "-i", stream, "-fps_mode", "passthrough", "-f",
              "rawvideo", "-pix_fmt", "yuv420p", yuv}))
        return 0;
    const std::vector<uint8_t> decoded = readAll(yuv);
    const size_t luma = size_t(gWidth) * gHeight, picture = luma * 3 / 2;
    double sum = 0;
    size_t count = 0;
    for (int32_t f = 0; f < gFrames && (f + 1) * picture <= decoded.size(); ++f) {
        const uint8_t* px = gPixels + size_t(f) * luma * 4;
        for (size_t i = 0; i < luma; ++i) {
            const int32_t s = 9798 * px[4 * i + 2] + 19235 * px[4 * i + 1] + 3736 * px[4 * i];
            const int32_t y = (((219 * s) >> 8) + 540672) >> 15;
            const int32_t d = y - decoded[f * picture + i];
            sum += d * d;
        }
        count += luma;
    }
    return count ? 10 * std::log10(255.0 * 255.0 * count / sum) : 0;
}

bool encodeOurs(const Target& t, const std::string& out) {
    EncodingRun& r = encodingRun();
    applyPreset(r.params, t.preset, 1);
    static RunRecord record;
    record.jobInfo.videoPresent = 1;
    record.jobInfo.frameWidth = gWidth;
    record.jobInfo.frameHeight = gHeight;
    record.lastFrame = gFrames - 1;
    r.record = &record;
    r.callbacks = &kTable;
    r.startFrame = 0;
    r.frameCount = gFrames;
    r.horizontalSize = gWidth;
    r.verticalSize = gHeight;
    r.running = true;
    std::snprintf(r.videoStreamFileName, sizeof r.videoStreamFileName, "%s", out.c_str());
    gFlipped.resize(size_t(gWidth) * gHeight * 4);
    return encodeVideo();
}

void bench(const Target& t, const std::string& dir, int32_t frames, bool oursOnly) {
    const std::string raw = dir + "/" + t.name + ".bgr0";
    const std::string size = std::to_string(t.width) + "x" + std::to_string(t.height);
    const std::string graph =
        gSource + "=s=" + size + ":r=25,scroll=h=0.003:v=0.001,noise=alls=4:allf=t";
    if (!run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
              std::to_string(frames), "-pix_fmt", "bgr0", "-f", "rawvideo", raw})) {
        std::printf("%s: could not make the clip\n", t.name);
        return;
    }
    const int fd = open(raw.c_str(), O_RDONLY);
    struct stat st {};
    fstat(fd, &st);
    gClipFile = fd;
    gWidth = t.width;
    gHeight = t.height;
    gFrames = frames;

    const std::string ours = dir + "/ours." + t.extension;
    Measure m = inChild([&] { return encodeOurs(t, ours); });
    const double ourRate = readAll(ours).size() * 8.0 / (frames / 25.0);
    if (oursOnly) {
        std::printf("%s: ours %.1f fps wall, %.1f fps per CPU second\n", t.name, frames / m.seconds,
                    frames / m.cpuSeconds);
        close(fd);
        return;
    }

    // ffmpeg's settings for the target, written as an elementary stream like ours.
    const std::string peer = dir + "/peer." + t.extension;
    const std::vector<std::string> input = {"ffmpeg",
                                            "-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "rawvideo",
                                            "-pix_fmt",
                                            "bgr0",
                                            "-s",
                                            size,
                                            "-r",
                                            "25",
                                            "-i",
                                            raw,
                                            "-an",
                                            "-target",
                                            t.peerTarget,
                                            "-f",
                                            t.preset == kVideoCd ? "mpeg1video" : "mpeg2video"};
    std::vector<std::string> peerArgs = input;
    peerArgs.push_back(peer);
    Measure p = inChild([&] { return run(peerArgs); });
    // On a shared machine one run can be slowed by others: the runs alternate
    // and the fastest of each side counts.
    for (int32_t r = 1; r < gRuns; ++r) {
        m = faster(m, inChild([&] { return encodeOurs(t, ours); }));
        p = faster(p, inChild([&] { return run(peerArgs); }));
    }
    const double peerRate = readAll(peer).size() * 8.0 / (frames / 25.0);

    // ffmpeg again at the bit rate we produced (the VideoCD target already is
    // constant 1 150 000 bit/s), for the quality comparison. The DVD target's
    // maximum of 9 000 000 bit/s is raised to the DVD limit of 9 800 000 that
    // ours keeps, or to our rate, which ffmpeg refuses to exceed.
    std::string equal = peer;
    if (t.preset != kVideoCd) {
        equal = dir + "/equal." + t.extension;
        std::vector<std::string> equalArgs = input;
        const int64_t maxRate = std::max<int64_t>(9800000, int64_t(ourRate));
        for (const std::string& a :
             {std::string("-b:v"), std::to_string(int64_t(ourRate)), std::string("-maxrate:v"),
              std::to_string(maxRate), std::string("-minrate"), std::string("0"), equal})
            equalArgs.push_back(a);
        run(equalArgs);
    }

    gPixels = static_cast<const uint8_t*>(
        mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0));
    std::printf("%s %dx%d, %d frames\n", t.name, t.width, t.height, frames);
    std::printf(
        "  %-26s %7.1f fps wall %7.1f fps/CPU-s %5.2f Mbit/s PSNR-Y %5.2f dB RSS %6ld KiB%s\n",
        "ours", frames / m.seconds, frames / m.cpuSeconds, ourRate / 1e6, psnrY(ours, dir),
        m.peakKb, m.ok ? "" : " (FAILED)");
    std::printf(
        "  %-26s %7.1f fps wall %7.1f fps/CPU-s %5.2f Mbit/s PSNR-Y %5.2f dB RSS %6ld KiB\n",
        (std::string("ffmpeg -target ") + t.peerTarget).c_str(), frames / p.seconds,
        frames / p.cpuSeconds, peerRate / 1e6, psnrY(peer, dir), p.peakKb);
    std::printf("  %-26s %37s %5.2f Mbit/s PSNR-Y %5.2f dB\n", "ffmpeg at our bit rate", "",
                readAll(equal).size() * 8.0 / (frames / 25.0) / 1e6, psnrY(equal, dir));
    std::printf("  speed ratio ours/ffmpeg: %.2f wall, %.2f CPU\n\n", p.seconds / m.seconds,
                p.cpuSeconds / m.cpuSeconds);
    munmap(const_cast<uint8_t*>(gPixels), size_t(st.st_size));
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const int32_t frames = argc > 1 ? std::atoi(argv[1]) : 150;
    initKernelVariant();
    char dir[] = "/tmp/video_benchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const Target targets[] = {{"dvd", kDvd, 720, 576, "pal-dvd", "m2v"},
                              {"vcd", kVideoCd, 352, 288, "pal-vcd", "m1v"}};
    const bool oursOnly = argc > 2 && std::strcmp(argv[2], "--ours-only") == 0;
    if (argc > 2 && !oursOnly) gRuns = std::max(1, std::atoi(argv[2]));
    if (argc > 3) gSource = argv[3];
    for (const Target& t : targets) bench(t, dir, frames, oursOnly);
    run({"rm", "-rf", dir});
    return 0;
}
