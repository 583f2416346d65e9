// Throughput of the transform kernels (packed against their plain models, same
// run) and of the colour conversion and the whole frame input in Mpixel/s,
// against libswscale's BGR0 -> YUV 4:2:0 conversion as the peer.
//   video_kernels_bench [seconds per measurement, default 0.5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "job/encoding_run.h"
#include "video/colour_convert.h"
#include "video/dct.h"
#include "video/encoder_state.h"
#include "video/frame_input.h"
#include "video/kernels.h"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;

// Time budget in seconds that every nanosecondsPer call reads; main may replace it before the
// first measurement.
double seconds = 0.5;

// Calls work(count) with growing counts until the time budget is used; returns ns per unit.
template <typename Work>
double nanosecondsPer(Work work, int64_t unitsPerCall) {
    int64_t calls = 1;
    for (;;) {
        const auto start = Clock::now();
        work(calls);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Only the batch that fills the budget counts. The shorter batches before it are thrown
        // away, so they also serve as warm-up for caches and branch prediction.
        if (elapsed >= seconds) return elapsed * 1e9 / (static_cast<double>(calls) * unitsPerCall);
        // Scales the count to what should just fill the budget: one call taking 0.001 s against
        // 0.5 s gives 500. At least doubling guarantees progress when the estimate falls short,
        // and the 1e-6 floor avoids dividing by an elapsed time of zero.
        calls = std::max<int64_t>(calls * 2,
                                  static_cast<int64_t>(calls * seconds / std::max(elapsed, 1e-6)));
    }
}

// The generator starts from a fixed state, so each run, and both sides of each comparison, see the
// same blocks.
std::vector<int16_t> randomBlocks(int count, int limit, bool sparse) {
    std::vector<int16_t> v(64 * count);
    uint32_t state = 12345;
    for (auto& x : v) {
        state = state * 1664525 + 1013904223;
        // The remainder covers 2 * limit + 1 values centred on zero: for limit 255 it is 0 to 510,
        // which becomes -255 to 255.
        const int value = static_cast<int>((state >> 8) % (2 * limit + 1)) - limit;
        // The condition groups as (sparse && bits) ? 0 : value. Three of the four remainders are
        // non-zero, so a sparse pool keeps roughly one value in four, while a dense pool keeps
        // them all.
        x = static_cast<int16_t>(sparse && (state >> 28) % 4 ? 0 : value);
    }
    return v;
}

// Returns nanoseconds per 8x8 block. Each form is reached through a function pointer, so plain and
// packed carry the same call overhead.
double blockKernel(void (*kernel)(int16_t*), const std::vector<int16_t>& pool) {
    const int count = static_cast<int>(pool.size() / 64);
    alignas(16) int16_t block[64];
    volatile int16_t sink = 0;
    return nanosecondsPer(
        [&](int64_t calls) {
            for (int64_t c = 0; c < calls; ++c) {
                // Kernels transform in place, so each call needs a fresh copy; otherwise it would
                // transform its own output. The copy is timed for both forms, which pulls the
                // printed ratio slightly towards 1.
                std::memcpy(block, &pool[64 * (c % count)], sizeof block);
                kernel(block);
                // The volatile sink makes the result observable, so the compiler cannot drop the
                // work. The index c & 63 walks through all 64 positions.
                sink = sink + block[c & 63];
            }
        },
        1);
}

void transformKernels() {
    // 4096 blocks of 128 bytes make 512 KiB per pool, so the input keeps changing from call to
    // call instead of letting the branch predictor learn one block.
    const auto pictures = randomBlocks(4096, 255, false);
    const auto coefficients = randomBlocks(4096, 400, true);
    struct Pair {
        const char* name;
        void (*plain)(int16_t*);
        void (*packed)(int16_t*);
        const std::vector<int16_t>* pool;
    };
    const Pair pairs[] = {
        {"forward LL&M (variant 0)", forwardDctLlmPlain, forwardDctLlmSse2, &pictures},
        {"forward AP-922 truncating (1, 3)", forwardDctAp922TruncPlain, forwardDctAp922TruncSse2,
         &pictures},
        {"forward AP-922 rounding (2, 4)", forwardDctAp922RoundPlain, forwardDctAp922RoundSse2,
         &pictures},
        {"inverse Chen-Wang (0, reference)", inverseDctChenWangPlain, inverseDctChenWangSse2,
         &coefficients},
        {"inverse matrix (1 to 4)", inverseDctMatrixPlain, inverseDctMatrixSse2, &coefficients},
    };
    std::printf("%-36s %12s %12s %8s\n", "kernel (ns per 8x8 block)", "plain", "packed",
                "speed-up");
    for (const Pair& p : pairs) {
        // Both forms draw from the same pool, and plain / packed above 1 means the packed form is
        // faster.
        const double plain = blockKernel(p.plain, *p.pool), packed = blockKernel(p.packed, *p.pool);
        std::printf("%-36s %12.1f %12.1f %7.2fx\n", p.name, plain, packed, plain / packed);
    }
    // The AVX2 kernels may run only behind this test, since a processor without these instructions
    // would stop the program with an illegal instruction.
    if (__builtin_cpu_supports("avx2")) {
        // A macroblock's six blocks per call.
        alignas(16) int16_t six[6 * 64];
        volatile int16_t sink = 0;
        auto run = [&](void (*each)(int16_t*, int32_t)) {
            return nanosecondsPer(
                [&](int64_t calls) {
                    for (int64_t c = 0; c < calls; ++c) {
                        // The start block is at most 4088, so the six blocks copied end at 4093,
                        // inside the pool of 4096.
                        std::memcpy(six, &pictures[64 * ((6 * c) % 4090)], sizeof six);
                        each(six, 6);
                        sink = sink + six[c & 63];
                    }
                },
                6);
        };
        // Calls the one-block kernel six times to match the signature of the AVX2 form. Both are
        // divided by six units per call, so the figures stay in nanoseconds per block.
        const double sse2 = run([](int16_t* b, int32_t n) {
            for (int32_t k = 0; k < n; ++k) forwardDctAp922TruncSse2(b + 64 * k);
        });
        const double avx2 = run(forwardDctAp922TruncAvx2);
        std::printf("%-36s %12.1f %12.1f %7.2fx (SSE2, AVX2 in pairs)\n",
                    "forward AP-922 truncating, 6 blocks", sse2, avx2, sse2 / avx2);
    }
    if (__builtin_cpu_supports("avx2")) {
        const double plain = blockKernel(inverseDctMatrixPlain, coefficients);
        const double sse2 = blockKernel(inverseDctMatrixSse2, coefficients);
        const double avx2 = blockKernel(inverseDctMatrixAvx2, coefficients);
        std::printf("%-36s %12.1f %12.1f %7.2fx (%.2fx SSE2)\n", "inverse matrix, AVX2", plain,
                    avx2, plain / avx2, sse2 / avx2);
    }
    const double reference = blockKernel(forwardDctReference, pictures);
    std::printf("%-36s %12.1f %12s\n", "forward reference (double)", reference, "-");

    std::vector<uint8_t> current(64 * 64), prediction(64 * 64);
    for (size_t i = 0; i < current.size(); ++i) {
        current[i] = static_cast<uint8_t>(i * 7);
        prediction[i] = static_cast<uint8_t>(i * 13);
    }
    alignas(16) int16_t block[64];
    auto subtract = [&](SubtractPredictionFn f) {
        volatile int16_t sink = 0;
        return nanosecondsPer(
            [&](int64_t calls) {
                for (int64_t c = 0; c < calls; ++c) {
                    // Steps through the 64x64 picture 8 samples at a time. The largest offset is
                    // 3576 (row 55, column 56), and an 8x8 block there ends at 3576 + 7 * 64 + 7 =
                    // 4031, below 4096.
                    const int at = static_cast<int>((c * 8) % (56 * 64));
                    f(prediction.data() + at, current.data() + at, 64, block);
                    sink = sink + block[c & 63];
                }
            },
            1);
    };
    const double plain = subtract(subtractPredictionPlain),
                 packed = subtract(subtractPredictionSse2);
    std::printf("%-36s %12.1f %12.1f %7.2fx\n", "subtract prediction", plain, packed,
                plain / packed);
}

constexpr int kWidth = 720, kHeight = 576;

std::vector<uint8_t> testPicture() {
    std::vector<uint8_t> bgrx(4 * kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Bytes are in B, G, R order and the fourth stays zero. The gradients wrap modulo 256,
            // so x = 0, y = 1 gives 255 in the second byte.
            uint8_t* p = &bgrx[4 * (y * kWidth + x)];
            p[0] = static_cast<uint8_t>(x + y);
            p[1] = static_cast<uint8_t>(x * 3 - y);
            p[2] = static_cast<uint8_t>(y * 2 + x / 3);
        }
    return bgrx;
}

double conversionMpixels(ConvertRowFn form, const std::vector<uint8_t>& bgrx) {
    // One row of output is reused for the whole picture, so this measures conversion without the
    // cost of writing full planes.
    std::vector<uint8_t> y(kWidth), cb(kWidth), cr(kWidth);
    const double ns = nanosecondsPer(
        [&](int64_t calls) {
            for (int64_t c = 0; c < calls; ++c)
                for (int row = 0; row < kHeight; ++row)
                    form(&bgrx[4 * kWidth * row], kWidth, colourMatrix(5), y.data(), cb.data(),
                         cr.data());
        },
        int64_t{kWidth} * kHeight);
    // Nanoseconds per pixel turned into millions of pixels per second: 2 ns gives 500.
    return 1e3 / ns;
}

// The source callback has no parameter for user data, so the picture reaches it through this
// pointer. It refers to a local vector of colourConversion and must be set before
// frameInputMpixels runs.
std::vector<uint8_t>* sourcePicture = nullptr;

int32_t staticSource(int32_t, int32_t, uint8_t** pixels, int32_t* stride,
                     VideoFrameStatus* status) {
    *pixels = sourcePicture->data();
    *stride = 4 * kWidth;
    *status = VideoFrameStatus{};
    return 0;
}

// Whole pictures through readFrame: fetch, conversion, padding, 4:2:0 filters.
double frameInputMpixels(int32_t videoType, bool progressive) {
    // The run keeps pointers to this table and to the record after the function returns, hence
    // static storage for both.
    static const SourceCallTable table = {staticSource, nullptr, nullptr};
    static RunRecord record;
    record.jobInfo.frameWidth = kWidth;
    record.jobInfo.frameHeight = kHeight;
    EncodingRun& run = encodingRun();
    // Starts from default settings, so nothing from the previous measurement carries over; only
    // the fields set below differ.
    run.params = SettingsRecord{};
    run.params.N = 1;
    run.params.chromaFormat = 1;
    run.params.videoType = videoType;
    run.params.progressiveFrame = progressive;
    run.params.matrixCoefficients = 5;
    run.callbacks = &table;
    run.record = &record;
    run.startFrame = 0;
    VideoEncoder& e = videoEncoder();
    e.horizontal_size = e.width = kWidth;
    e.vertical_size = e.height = kHeight;
    e.chrom_width = kWidth / 2;
    e.chrom_height = kHeight / 2;
    // Parameters and geometry are filled in before this call. A failed allocation is reported as a
    // rate of 0.
    if (!allocateFrameInput()) return 0;
    std::vector<uint8_t> planes(kWidth * kHeight * 3 / 2);
    // The planes lie back to back: luma at 0, chroma at 414720 and 518400, 622080 bytes in all.
    YuvFrame frame{{planes.data(), planes.data() + kWidth * kHeight,
                    planes.data() + kWidth * kHeight * 5 / 4}};
    // Lives outside the timed lambda, so frame numbers keep rising across batches instead of
    // restarting at 0.
    int32_t n = 0;
    const double ns = nanosecondsPer(
        [&](int64_t calls) {
            for (int64_t c = 0; c < calls; ++c) readFrame(frame, n++);
        },
        int64_t{kWidth} * kHeight);
    releaseFrameInput();
    return 1e3 / ns;
}

double swscaleMpixels(const std::vector<uint8_t>& bgrx) {
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR0, kWidth, kHeight,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return 0;
    std::vector<uint8_t> planes(kWidth * kHeight * 3 / 2);
    const uint8_t* src[1] = {bgrx.data()};
    const int srcStride[1] = {4 * kWidth};
    uint8_t* dst[3] = {planes.data(), planes.data() + kWidth * kHeight,
                       planes.data() + kWidth * kHeight * 5 / 4};
    const int dstStride[3] = {kWidth, kWidth / 2, kWidth / 2};
    const double ns = nanosecondsPer(
        [&](int64_t calls) {
            for (int64_t c = 0; c < calls; ++c)
                sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
        },
        int64_t{kWidth} * kHeight);
    sws_freeContext(sws);
    return 1e3 / ns;
}

void colourConversion() {
    std::vector<uint8_t> bgrx = testPicture();
    // Must precede the frameInputMpixels calls below, whose source callback reads this pointer.
    sourcePicture = &bgrx;
    std::printf("\ncolour conversion, %dx%d (Mpixel/s)\n", kWidth, kHeight);
    const double integer = conversionMpixels(convertRowInteger, bgrx);
    const double packed = conversionMpixels(convertRowSse2, bgrx);
    std::printf("  RGB -> Y Cb Cr 4:4:4, integer form (variant 0)   %8.1f\n", integer);
    std::printf("  RGB -> Y Cb Cr 4:4:4, SSE2 form                 %8.1f  (%.2fx integer)\n",
                packed, packed / integer);
    if (__builtin_cpu_supports("avx2")) {
        const double avx2 = conversionMpixels(convertRowAvx2, bgrx);
        std::printf("  RGB -> Y Cb Cr 4:4:4, AVX2 form                 %8.1f  (%.2fx integer)\n",
                    avx2, avx2 / integer);
    }
    std::printf("  RGB -> Y Cb Cr 4:4:4, double form (reference)   %8.1f\n",
                conversionMpixels(convertRowDouble, bgrx));
    const double peer = swscaleMpixels(bgrx);
    std::printf("  peer: libswscale BGR0 -> YUV 4:2:0               %8.1f\n", peer);
    // The list is built before the first pass, so its second entry is still the detected variant
    // although the body overwrites that field. The last pass therefore puts the detected variant
    // back.
    for (int variant : {0, kernelState().variant}) {
        kernelState().variant = variant;
        // Repeated after each change of variant, so that the transform kernels are chosen for the
        // new value before frames are timed.
        selectTransformKernels();
        const double mpeg2 = frameInputMpixels(2, false), mpeg1 = frameInputMpixels(0, true);
        std::printf("  frame input, variant %d, MPEG-2 4:2:0 interlaced %8.1f  (%.2fx peer)\n",
                    variant, mpeg2, mpeg2 / peer);
        std::printf("  frame input, variant %d, MPEG-1 4:2:0 progressive%8.1f  (%.2fx peer)\n",
                    variant, mpeg1, mpeg1 / peer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // atof yields 0 for text that is not a number, so such an argument ends up at the 0.05 floor.
    if (argc > 1) seconds = std::max(0.05, std::atof(argv[1]));
    // Comes before everything that reads the variant, including the line printed below.
    initKernelVariant();
    initForwardDct();
    initInverseDct();
    std::printf("processor variant %d\n\n", kernelState().variant);
    transformKernels();
    colourConversion();
    return 0;
}
