// The audio stage against ffmpeg's mp2 encoder on the same PCM, same run:
// speed in x real time per core (CPU time), the ratio of the two, and the SNR
// of both decoded outputs. Also the share of the stage spent in the FFT.
//
//   audio_bench [seconds] [rate]      (default 60 s at 44100 Hz; 32000 and 48000 too)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "audio/encode_audio.h"
#include "audio/fft.h"
#include "job/encoding_run.h"
#include "job/input_analysis.h"
#include "job/presets.h"

using namespace morvane;

namespace {

int32_t gRate = 44100;
// Sample pairs in one chunk, 25 chunks a second: 1764 at 44100 Hz, 1920 at 48000 and 1280 at
// 32000, all without remainder.
int32_t chunkPairs() { return gRate / 25; }
// Interleaved left and right samples. It is both the encoder's input and the reference for the
// SNR, so it must stay unchanged once main has filled it.
std::vector<int16_t> gPcm;

// The encoder's audio source: hands out chunk number `frame` as a pointer into gPcm, without a
// copy. Offsets count single samples, hence the factor 2, and the byte count doubles again: a full
// chunk at 44100 Hz is 7056 bytes, the last one may be shorter.
int32_t serve(int32_t, int32_t frame, int32_t* covered, int32_t* bytes, const int16_t** buffer) {
    const size_t start = size_t(frame) * chunkPairs() * 2;
    // Past the end it returns 4 and leaves the outputs untouched.
    if (start >= gPcm.size()) return 4;
    *bytes = int32_t(std::min<size_t>(chunkPairs() * 2, gPcm.size() - start) * 2);
    *buffer = gPcm.data() + start;
    *covered = 1;
    return 0;
}

// Music-like test signal: decaying harmonic notes, a few steady tones and a
// noise bed, panned differently on the two channels.
std::vector<int16_t> makeSignal(int32_t seconds) {
    const int32_t frames = seconds * gRate;
    std::vector<int16_t> pcm(size_t(frames) * 2);
    uint32_t seed = 99;
    double bed = 0;
    const double notes[5] = {220.0, 277.2, 329.6, 440.0, 392.0};
    for (int32_t i = 0; i < frames; ++i) {
        // A note lasts a third of a second, 14700 frames at 44100 Hz, and t restarts with it, so
        // each note decays from full strength.
        const int32_t note = (i / (gRate / 3)) % 5;
        const double t = double(i % (gRate / 3)) / gRate;
        double tone = 0;
        for (int h = 1; h <= 10; ++h) tone += std::sin(2 * M_PI * notes[note] * h * i / gRate) / h;
        tone *= std::exp(-4 * t) * 0.18;
        // A fixed seed and unsigned wrap-around give the same noise in every run, which keeps
        // results comparable.
        seed = seed * 1664525u + 1013904223u;
        // The upper 23 bits of the seed become a value from -0.5 to just below 0.5; mixing in a
        // tenth of it each time smooths the noise.
        bed = 0.9 * bed + 0.1 * ((seed >> 9) / double(1 << 23) - 0.5);
        const double steady = 0.05 * std::sin(2 * M_PI * 5000 * i / gRate);
        for (int ch = 0; ch < 2; ++ch) {
            const double v = (ch ? 0.7 : 1.0) * tone + steady + 0.2 * bed;
            pcm[size_t(i) * 2 + ch] =
                int16_t(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767));
        }
    }
    return pcm;
}

// User plus system time. With RUSAGE_CHILDREN it counts only children already waited for, so it
// has to be read after run() returns.
double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a command with its output discarded; true only when it exits by itself with status 0. The
// arguments are taken by value because execvp wants pointers to writable characters.
bool run(std::vector<std::string> argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, so no text appears twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Encodes gPcm with the given model and returns the CPU seconds used, also when the stage fails.
// The run state is shared between calls, so the settings and flags are set again each time.
double ourStage(const std::string& path, int32_t model) {
    EncodingRun& r = encodingRun();
    applyPreset(r.params, kMpeg1, 1, 1);
    r.params.psychoacousticModel = model;
    r.sampleRate = gRate;
    r.stereo = 1;
    r.startFrame = 0;
    // One more than the whole chunks, to cover a partial last one. 60 s at 44100 Hz gives 1500 +
    // 1, and serve answers 4 for the extra chunk.
    r.frameCount = int32_t(gPcm.size() / 2 / chunkPairs() + 1);
    std::snprintf(r.audioStreamFileName, sizeof r.audioStreamFileName, "%s", path.c_str());
    // Static because the run state keeps pointers to both after this function returns.
    static const SourceCallTable table{nullptr, serve, nullptr};
    static RunRecord record{};
    r.callbacks = &table;
    r.record = &record;
    r.cancelRequested = false;
    r.writeError = false;
    inputAnalysis().isMp3 = 0;
    const double start = cpuSeconds(RUSAGE_SELF);
    if (!EncodeAudio()) std::fprintf(stderr, "audio stage failed\n");
    return cpuSeconds(RUSAGE_SELF) - start;
}

// Ten times the logarithm of signal energy over error energy, with d read `lag` samples further
// on. Starting at 8192 keeps the index positive for the lags tried, down to -3200. Without any
// error energy the result is 200.
double snrAt(const std::vector<int16_t>& d, long lag, size_t step) {
    double s = 0, n = 0;
    for (size_t i = 8192; i + 8192 < gPcm.size() && long(i) + lag < long(d.size()); i += step) {
        const double e = double(gPcm[i]) - d[size_t(long(i) + lag)];
        s += double(gPcm[i]) * gPcm[i];
        n += e * e;
    }
    return n > 0 ? 10 * std::log10(s / n) : 200;
}

// SNR of the decoded file at the decoder delay that fits best.
double snrOf(const std::string& mp2, const std::string& raw) {
    if (!run({"ffmpeg", "-v", "error", "-nostdin", "-i", mp2, "-f", "s16le", "-y", raw})) return 0;
    FILE* f = std::fopen(raw.c_str(), "rb");
    // Leaves room for padding added by the codec; the resize then cuts d to what was read, or to
    // nothing without a file.
    std::vector<int16_t> d(gPcm.size() + 8192);
    d.resize(f ? std::fread(d.data(), 2, d.size(), f) : 0);
    if (f) std::fclose(f);
    long best = 0;
    double bestSnr = -1e9;
    for (long lag = -3200; lag <= 3200; lag += 2) {  // interleaved: whole sample pairs
        // A quick look at every 63rd sample ranks the 3201 lags; the odd step takes both channels
        // in turn. Only the winner is measured on all samples.
        const double snr = snrAt(d, lag, 63);
        if (snr > bestSnr) {
            bestSnr = snr;
            best = lag;
        }
    }
    return snrAt(d, best, 1);
}

double fftMicroseconds() {
    static FftPlan plan;
    makeFftPlan(plan, 1024);
    static double x[1024], re[513], im[513];
    for (int i = 0; i < 1024; ++i) x[i] = std::sin(i * 0.37) * 1000;
    const int calls = 20000;
    double sink = 0;
    const double start = cpuSeconds(RUSAGE_SELF);
    for (int c = 0; c < calls; ++c) {
        // Changing the input and summing an output make every call count, so the optimiser can't
        // drop the loop. The masks keep the indices within 1023 and 511.
        x[c & 1023] += 1;
        fftReal(plan, x, re, im);
        sink += re[c & 511];
    }
    if (sink == 0.5) std::puts("");
    return (cpuSeconds(RUSAGE_SELF) - start) * 1e6 / calls;
}

}  // namespace

int main(int argc, char** argv) {
    const int32_t seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // Any other rate leaves 44100 in force. It must be settled before makeSignal, which reads
    // gRate.
    if (argc > 2 && (std::atoi(argv[2]) == 32000 || std::atoi(argv[2]) == 48000))
        gRate = std::atoi(argv[2]);
    char folder[] = "/tmp/audio-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;
    gPcm = makeSignal(seconds);
    FILE* f = std::fopen((dir + "/in.raw").c_str(), "wb");
    std::fwrite(gPcm.data(), 2, gPcm.size(), f);
    std::fclose(f);

    const double ours2 = ourStage(dir + "/ours2.mp2", 2);
    const double ours1 = ourStage(dir + "/ours1.mp2", 1);
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    // Limited to one thread, to compare with the CPU time of our stage on equal terms.
    const bool peerOk = run({"ffmpeg",   "-v",
                             "error",    "-nostdin",
                             "-threads", "1",
                             "-f",       "s16le",
                             "-ar",      std::to_string(gRate),
                             "-ac",      "2",
                             "-i",       dir + "/in.raw",
                             "-c:a",     "mp2",
                             "-b:a",     "224k",
                             "-y",       dir + "/peer.mp2"});
    const double peer = cpuSeconds(RUSAGE_CHILDREN) - before;
    if (!peerOk) std::fprintf(stderr, "ffmpeg mp2 encoder failed\n");

    std::printf("audio stage, %d s of %.1f kHz stereo at 224 kbit/s, Layer II\n", seconds,
                gRate / 1000.0);
    std::printf("%-26s %10s %12s %10s %9s\n", "encoder", "cpu s", "x real time", "vs ffmpeg",
                "SNR dB");
    const struct {
        const char* name;
        double cpu;
        std::string file;
    } rows[] = {{"ours, model 2", ours2, dir + "/ours2.mp2"},
                {"ours, model 1", ours1, dir + "/ours1.mp2"},
                {"ffmpeg -c:a mp2 -b:a 224k", peer, dir + "/peer.mp2"}};
    // The "vs ffmpeg" column comes down to peer / r.cpu: 0.5 s against 1 s prints 2.00. The
    // decoding in snrOf runs after all encoder timings are taken and reuses d.raw.
    for (const auto& r : rows)
        std::printf("%-26s %10.3f %12.1f %10.2f %9.2f\n", r.name, r.cpu, seconds / r.cpu,
                    (seconds / r.cpu) / (seconds / peer), snrOf(r.file, dir + "/d.raw"));

    const double fft = fftMicroseconds();
    const double frames = seconds * gRate / 1152.0;
    // A Layer II frame holds 1152 samples per channel, so 60 s at 44100 Hz are about 2297 frames
    // and 9188 transforms. At 20 us each that is 0.18 s, or 18 % of a stage that takes 1 s.
    const double share = 4 * frames * fft / 1e6 / ours2;  // model 2: 2 passes x 2 channels
    std::printf("1024-point FFT: %.2f us; share of the model 2 stage: %.1f %%\n", fft, share * 100);
    for (const char* name : {"in.raw", "ours2.mp2", "ours1.mp2", "peer.mp2", "d.raw"})
        std::remove((dir + "/" + name).c_str());
    // Removes only an empty folder, so the files have to go first.
    rmdir(folder);
    return 0;
}
