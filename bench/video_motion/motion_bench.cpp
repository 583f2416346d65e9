// Motion benchmark: each packed kernel against its plain form, and motion
// estimation of a DVD-size clip on one and two threads against ffmpeg's
// whole "-target pal-dvd" video encode of the same clip (both cores each).
// Prints ratios; never passes or fails.
//   video_motion_bench [frames=50] [motion]   ("motion": estimation only, for profiling)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "job/encoding_run.h"
#include "motion_fixture.h"
#include "video/encoder_state.h"
#include "video/kernels.h"
#include "video/motion_estimation.h"
#include "video/motion_kernels.h"
#include "video/prediction.h"

using namespace morvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t kWidth = 720, kHeight = 576;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU time of the calling thread: kernel rates stay meaningful on a busy machine.
double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs a program found through PATH and waits for it. No shell is involved, so arguments need no
// quoting. Returns the exit status, or -1 if a signal ended the child.
int run(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit skips the stdio flush, which would otherwise print
        // the parent's buffered output a second time; 127 is the shell's code for a command that
        // was not found.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- kernels -------------------------------------------------------------

struct KernelInputs {
    // Three 64 KiB sample buffers: b follows a closely, as a good motion match would, while c is
    // unrelated noise. The fixed seed repeats them in every run.
    std::vector<uint8_t> a, b, c;
    KernelInputs() : a(1 << 16), b(1 << 16), c(1 << 16) {
        std::mt19937 rng(1);
        for (size_t k = 0; k < a.size(); ++k) {
            a[k] = uint8_t(rng());
            // Adds 0 to 7 and clamps before narrowing: 250 + 7 stays at 255 instead of wrapping to
            // 1.
            b[k] = uint8_t(std::min<uint32_t>(255, a[k] + uint32_t(rng() % 8)));
            c[k] = uint8_t(rng());
        }
    }
};

// Calls per second of fn(i) over a fixed number of calls.
template <typename Fn>
double rate(Fn fn, int calls) {
    // Volatile, so that the compiler has to keep each call and its result.
    volatile int32_t sink = 0;
    const double start = threadSeconds();
    for (int i = 0; i < calls; ++i) sink = sink + fn(i);
    return calls / (threadSeconds() - start);
}

void benchKernels() {
    KernelInputs in;
    const int32_t s = 64;
    // The step of 97 varies the alignment and the mask keeps offsets at or below 16383, leaving
    // 49153 bytes from there to the end of the buffer for the rows a kernel reads.
    auto at = [&](const std::vector<uint8_t>& v, int i) { return v.data() + ((i * 97) & 0x3FFF); };
    struct Named {
        const char* name;
        const MotionKernelSet* set;
    };
    // The plain set must stay first, because row takes its first rate as the baseline.
    std::vector<Named> sets = {{"plain", &plainMotionKernels()}, {"sse2", &sse2MotionKernels()}};
    if (detectInstructionSet() == InstructionSet::kAvx2)
        sets.push_back({"avx2", &avx2MotionKernels()});
    std::printf("%-28s", "kernel (Mcalls/s)");
    for (const Named& n : sets) std::printf("%10s", n.name);
    std::printf("%14s\n", "best/plain");
    auto row = [&](const char* name, auto call, int calls = 2'000'000) {
        std::printf("%-28s", name);
        double plain = 0, best = 0;
        for (const Named& n : sets) {
            // Each set runs the same sequence of i, hence the same offsets, for the same number of
            // calls.
            const double r = rate([&](int i) { return call(*n.set, i); }, calls);
            if (!plain) plain = r;
            best = std::max(best, r);
            std::printf("%10.1f", r / 1e6);
        }
        std::printf("%13.1fx\n", best / plain);
    };
    // The largest 16x16 SAD is 256 * 255 = 65280, so a limit of 65536 is out of reach and full
    // blocks are compared.
    row("sadHalfPel full-pel 16", [&](const MotionKernelSet& k, int i) {
        return k.sadHalfPel(at(in.a, i), at(in.b, i), s, 0, 0, 16, 65536);
    });
    // Against noise the SAD grows by about 1360 a row (16 samples, mean difference near 85), so a
    // limit of 1500 is passed after very few rows and the early exit is what gets measured.
    row("sadHalfPel full-pel limit", [&](const MotionKernelSet& k, int i) {
        return k.sadHalfPel(at(in.a, i), at(in.c, i), s, 0, 0, 16, 1500);
    });
    row("sadHalfPel half-pel xy 16", [&](const MotionKernelSet& k, int i) {
        return k.sadHalfPel(at(in.a, i), at(in.b, i), s, 1, 1, 16, 65536);
    });
    row("sseHalfPel half-pel x 16", [&](const MotionKernelSet& k, int i) {
        return k.sseHalfPel(at(in.a, i), at(in.b, i), s, 1, 0, 16);
    });
    row("sadBidirectional 16", [&](const MotionKernelSet& k, int i) {
        return k.sadBidirectional(at(in.a, i), at(in.c, i), at(in.b, i), s, 1, 0, 0, 1, 16);
    });
    row("sseBidirectional 16", [&](const MotionKernelSet& k, int i) {
        return k.sseBidirectional(at(in.a, i), at(in.c, i), at(in.b, i), s, 1, 1, 0, 0, 16);
    });
    row("blockVariance",
        [&](const MotionKernelSet& k, int i) { return k.blockVariance(at(in.a, i), s); });
    row("sadSubsampled", [&](const MotionKernelSet& k, int i) {
        return k.sadSubsampled(at(in.a, i), at(in.b, i), s, 65536);
    });
    // The full-pel refinement: one bulk map of 81 SADs against the 81 calls
    // with the running best as the limit that it replaces.
    constexpr int kSpiralCalls = 100'000;
    uint16_t map[81];
    row(
        "sadFullPelMap 9x9 16",
        [&](const MotionKernelSet& k, int i) {
            // b holds the fixed block and a the searched area, the same roles as in the 81 single
            // calls below. Entry 40 is row 4, column 4, the centre of the map.
            k.sadFullPelMap(at(in.b, i), at(in.a, i), s, 16, 9, 9, map, 9);
            return int32_t(map[40]);
        },
        kSpiralCalls);
    row(
        "81 x sadHalfPel full-pel",
        [&](const MotionKernelSet& k, int i) {
            int32_t best = kNoSadLimit;
            // Candidate p lies p / 9 rows down and p % 9 samples right, so p = 40 is the centre.
            // Passing the best so far as the limit lets poor candidates end early.
            for (int p = 0; p < 81; ++p)
                best = std::min(best, k.sadHalfPel(at(in.a, i) + (p / 9) * s + p % 9, at(in.b, i),
                                                   s, 0, 0, 16, best));
            return best;
        },
        kSpiralCalls);
    // The pre-search: its 27x27 SAD map at radius 14, the first minimum of that
    // map in spiral order, and 16 rows of a DVD picture subsampled 4x4.
    uint16_t wide[27 * 27];
    row(
        "sadSubsampledMap 27x27",
        [&](const MotionKernelSet& k, int i) {
            // Also leaves wide filled for the firstMinimum row, so this row must run first. Entry
            // 364 is 13 * 27 + 13, the centre.
            k.sadSubsampledMap(at(in.b, i), at(in.a, i), s, 27, 27, wide, 27);
            return int32_t(wide[364]);
        },
        kSpiralCalls);
    row(
        "firstMinimum 27x27",
        [&](const MotionKernelSet& k, int i) {
            // Moving the start by 0 to 7 varies the input while staying within a map row: 7 + 19 =
            // 26 of 27 columns. The position 9, 13 is the middle of the 19x27 window.
            return k.firstMinimum(wide + (i & 7), 27, 19, 27, 9, 13, kNoSadLimit).x;
        },
        kSpiralCalls * 5);
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight), quarter(picture.size() / 16);
    for (size_t k = 0; k < picture.size(); ++k) picture[k] = in.a[k & 0xFFFF];
    row(
        "subsampleQuarter 720x16",
        [&](const MotionKernelSet& k, int i) {
            // 576 / 16 gives 36 strips. The last starts at 35 * 16 * 720 = 403200 and ends exactly
            // with the picture at 414720.
            const size_t strip = size_t(i % 36) * 16 * kWidth;
            return int32_t(
                k.subsampleQuarter(picture.data() + strip, kWidth, kWidth / 4, 4, quarter.data())
                    .sum);
        },
        200'000);
    // The 3x3 half-pel step: one call against nine.
    int32_t nine[9];
    row(
        "sadHalfPelNeighbours 16",
        [&](const MotionKernelSet& k, int i) {
            // Starts one row down and one sample right, so that the neighbours at -1 stay inside
            // the buffer even when the offset is 0.
            k.sadHalfPelNeighbours(at(in.a, i) + s + 1, at(in.b, i), s, 16, nine);
            return nine[4];
        },
        kSpiralCalls * 5);
    row(
        "9 x sadHalfPel 3x3 16",
        [&](const MotionKernelSet& k, int i) {
            // Offset -1 starts a sample (row) earlier with the half flag set.
            int32_t best = kNoSadLimit;
            // Horizontally, dx = -1 reads halfway between samples 0 and 1, dx = 0 reads sample 1,
            // and dx = 1 reads halfway between samples 1 and 2. Rows work the same way.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    best = std::min(best, k.sadHalfPel(at(in.a, i) + (dy >= 0) * s + (dx >= 0),
                                                       at(in.b, i), s, dx != 0, dy != 0, 16, best));
            return best;
        },
        kSpiralCalls * 5);
}

// --- motion estimation on a clip -------------------------------------------

struct Frame {
    // yuv points into these vectors, so they must not be resized once it is set, and a copied
    // Frame would still point at the planes of its source.
    std::vector<uint8_t> planes[3];
    YuvFrame yuv{};
};

// Reads planar 4:2:0 frames of 414720 + 2 * 103680 bytes each. A file that is missing or too short
// ends the program.
std::vector<Frame> loadClip(const std::string& path, int frames) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<Frame> clip(frames);
    const size_t luma = size_t(kWidth) * kHeight;
    for (Frame& fr : clip) {
        fr.planes[0].resize(luma);
        fr.planes[1].resize(luma / 4);
        fr.planes[2].resize(luma / 4);
        for (int c = 0; c < 3; ++c) {
            if (!f ||
                std::fread(fr.planes[c].data(), 1, fr.planes[c].size(), f) != fr.planes[c].size()) {
                std::fprintf(stderr, "short clip\n");
                std::exit(1);
            }
            fr.yuv.plane[c] = fr.planes[c].data();
        }
    }
    std::fclose(f);
    return clip;
}

// The motion tests' geometry with the DVD preset's GOP and interlaced fields.
void setDvdParameters() {
    // Called before the fields below are written, so that their values are the ones that stand.
    morvane::test::setGeometry(kWidth, kHeight);
    SettingsRecord& p = encodingRun().params;
    p.videoType = 4;
    p.N = 15;
    p.progressiveSequence = 0;
    p.topFieldFirst = 1;
}

// Coding order I0 P3 B1 B2 P6 B4 B5 ...; the sources stand in for the
// reconstructions. Returns pictures per second of estimation plus prediction.
double estimateClip(std::vector<Frame>& clip, int threads) {
    // The thread count is set before the motion data is allocated; releaseMotionData at the end
    // pairs with that allocation, so the function can be called again with another count.
    setMotionThreads(threads);
    if (!allocateMotionData()) std::exit(1);
    std::vector<MacroblockInfo> mbs(size_t(kWidth / 16) * (kHeight / 16));
    Frame pred;
    for (int c = 0; c < 3; ++c) {
        pred.planes[c].resize(clip[0].planes[c].size());
        pred.yuv.plane[c] = pred.planes[c].data();
    }
    const int n = int(clip.size());
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    int older = 0, newer = 0, coded = 0;
    // Types 1, 2 and 3 are I, P and B pictures. older and newer are captured by reference, so the
    // caller must move them to the right anchors first.
    auto picture = [&](int index, int type) {
        motionMaxima() = {0, 0, 0, 0};
        const YuvFrame &o = clip[older].yuv, &w = clip[newer].yuv, &cur = clip[index].yuv;
        estimateMotion(o, w, o, w, cur, cur, 0, 0, 0, 0, mbs.data(), type, false, false);
        // Has to follow estimateMotion, since it predicts from the macroblock decisions just
        // written to mbs.
        predictPicture(o, w, pred.yuv, mbs.data(), type);
        ++coded;
    };
    picture(0, 1);
    for (int anchor = 3; coded < n; anchor += 3) {
        // The last group may be shorter. With 50 pictures, anchor 48 is followed by anchor 51, cut
        // to 49; picture 49 is then coded as P with no B pictures before it.
        const int next = std::min(anchor, n - 1);
        // Moves the window before coding: the P picture predicts from the previous anchor, now
        // older, and the B pictures after it lie between both anchors.
        older = newer;
        newer = next;
        picture(next, 2);
        for (int b = anchor - 2; b < next; ++b) picture(b, 3);
        if (next == n - 1) break;
    }
    // Pictures per second use wall time, whereas the figure below uses std::clock, which adds up
    // the CPU time of all threads; two threads can thus raise the rate without lowering the CPU
    // time.
    const double fps = coded / seconds(start);
    std::printf("  [%d thread(s): %.1f ms CPU per picture]\n", threads,
                1e3 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / coded);
    releaseMotionData();
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    // At least 4 pictures, enough for one I, one P and two B. Text that is not a number gives 0
    // and so also ends up at 4.
    const int frames = argc > 1 ? std::max(4, std::atoi(argv[1])) : 50;
    const bool motionOnly = argc > 2 && std::strcmp(argv[2], "motion") == 0;
    initKernelVariant();
    // Replaces the detected variant, and must come before the selection that follows.
    kernelState().variant = 3;
    selectMotionKernels();
    if (!motionOnly) benchKernels();

    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/motion_bench_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string raw = std::string(dir) + "/clip.yuv", mpg = std::string(dir) + "/peer.mpg";
    const std::string source = "testsrc2=size=960x720:rate=25";
    // The window moves 3 samples right and 2 down per frame over a larger picture, giving steady
    // motion, and the noise changes with time. At frame 49 it sits at 187, 118, inside the spare
    // 240 by 144. The single quotes are for ffmpeg's filter parser.
    const std::string filter = "crop=720:576:x='40+3*n':y='20+2*n',noise=alls=8:allf=t";
    if (run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-vf", filter, "-frames:v",
             std::to_string(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", raw}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    auto clip = loadClip(raw, frames);
    setDvdParameters();
    if (motionOnly) {
        std::printf("%.1f pictures/s on one thread\n", estimateClip(clip, 1));
        return 0;
    }
    const double one = estimateClip(clip, 1), two = estimateClip(clip, 2);

    // The time includes starting ffmpeg, reading the raw clip and writing the result.
    const auto peerStart = Clock::now();
    run({"ffmpeg", "-v", "error", "-f",  "rawvideo", "-pix_fmt", "yuv420p",  "-s", "720x576", "-r",
         "25",     "-i", raw,     "-an", "-target",  "pal-dvd",  "-threads", "2",  "-y",      mpg});
    const double peer = frames / seconds(peerStart);
    std::printf("\nmotion estimation + prediction, 720x576, %d pictures, M = 3, range 58\n",
                frames);
    std::printf("  1 thread : %7.1f pictures/s\n", one);
    std::printf("  2 threads: %7.1f pictures/s   (%.2fx one thread)\n", two, two / one);
    std::printf("  ffmpeg -target pal-dvd, whole video encode, 2 threads: %7.1f pictures/s\n",
                peer);
    std::printf("  ratio ours (motion only, 2 threads) / ffmpeg (whole encode): %.2f\n",
                two / peer);
    // Both files have to go first, since rmdir removes only an empty directory.
    unlink(raw.c_str());
    unlink(mpg.c_str());
    rmdir(dir);
    return 0;
}
