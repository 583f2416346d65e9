// Frame input: the N+1 picture cache, the source fetch with its repeat
// buffer, and the conversion of one picture to the encoder's format.
#include "video/frame_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/progress.h"
#include "base/run_context.h"
#include "video/colour_convert.h"
#include "video/colour_convert_subsample.h"
#include "video/encoder_state.h"
#include "video/frame_input_state.h"
#include "video/kernels.h"

namespace morvane {

namespace {

constexpr int32_t kSourceFailure = 4;

uint8_t* allocate(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes)); }

size_t area(int32_t w, int32_t h) { return static_cast<size_t>(w) * static_cast<size_t>(h); }

bool allocationsSucceed(FrameInputState& s) {
    const size_t row = area(s.width, 1);  // chroma is filtered row by row
    const int32_t slots = s.slotCount;
    for (s.slotCount = 0; s.slotCount < slots;) {
        if (!allocateSlot(s)) {
            postMessage("Could not allocate memory for picture buffers.");
            return false;
        }
    }
    if (s.chromaFormat != 3) {
        if (!(s.u444 = allocate(row))) {
            postMessage("Could not allocate memory for u444.");
            return false;
        }
        if (!(s.v444 = allocate(row))) {
            postMessage("Could not allocate memory for v444.");
            return false;
        }
    }
    if (s.chromaFormat == 1) {
        if (!(s.u422 = allocate(area(s.width / 2, s.height)))) {
            postMessage("Could not allocate memory for u422.");
            return false;
        }
        if (!(s.v422 = allocate(area(s.width / 2, s.height)))) {
            postMessage("Could not allocate memory for v422.");
            return false;
        }
    }
    if (!(s.repeatBuffer = allocate(area(s.usedHeight, s.sourceWidth) * 4))) {
        postMessage("Cannot allocate memory for repeat buffer.");
        return false;
    }
    return true;
}

// The converted size must fit both the source and the encoded planes.
bool geometryIsSound(const FrameInputState& s) {
    return s.usedWidth > 0 && s.usedHeight > 0 && s.usedWidth <= s.sourceWidth &&
           s.usedWidth <= s.width && s.usedHeight <= s.height && s.width % 16 == 0 &&
           s.height % 16 == 0 && s.chromaWidth > 0 && s.chromaHeight > 0;
}

void freePlane(uint8_t*& p) {
    std::free(p);
    p = nullptr;
}

// Monochrome pictures keep neutral chroma in the cache too, for views of it.
void neutralChroma(const FrameInputState& s, YuvFrame& slot) {
    for (int p = 1; p <= 2; ++p)
        std::memset(slot.plane[p], 128, area(s.chromaWidth, s.chromaHeight));
}

// Source pixels of frame n, from the repeat buffer or the source. Returns 0,
// or the source's result code after the end of the stream or an error.
int32_t obtainPixels(FrameInputState& s, int32_t n, const uint8_t*& pixels, int32_t& stride) {
    if (s.repeatRemaining != 0 && n >= s.repeatFirst && n <= s.repeatLast) {
        pixels = s.repeatBuffer;
        stride = s.repeatStride;
        --s.repeatRemaining;
        return 0;
    }
    EncodingRun& run = encodingRun();
    uint8_t* returned = nullptr;
    VideoFrameStatus status{};
    stride = s.sourceWidth * 4;
    const int32_t result =
        run.callbacks->getVideoFrame(run.record->callbackContext, n, &returned, &stride, &status);
    // A buffer too small for the converted rows is refused like a source error.
    const int32_t code = result != 0                               ? result
                         : (!returned || stride < s.usedWidth * 4) ? kSourceFailure
                                                                   : 0;
    if (code != 0) return code;
    pixels = returned;
    if (status.repeatCount > 0) {
        s.repeatRemaining = status.repeatCount;
        s.repeatFirst = n;
        s.repeatLast =
            static_cast<int32_t>(std::min<int64_t>(int64_t{n} + status.repeatCount - 1, INT32_MAX));
        // Rows are kept at the buffer's own stride, so a wider source stride never overruns it.
        s.repeatStride = s.sourceWidth * 4;
        const size_t rowBytes = static_cast<size_t>(std::min(stride, s.repeatStride));
        for (int32_t y = 0; y < s.usedHeight; ++y)
            std::memcpy(s.repeatBuffer + area(y, s.repeatStride), returned + area(y, stride),
                        rowBytes);
    }
    return 0;
}

}  // namespace

FrameInputState& frameInput() {
    static FrameInputState state{};
    return state;
}

// One block for the three planes, aligned like the encoder's own pictures,
// which a view of it stands in for.
bool allocateSlot(FrameInputState& s) {
    const size_t luma = area(s.width, s.height), chroma = area(s.chromaWidth, s.chromaHeight);
    if (s.slotCount >= kMaxSlots) return false;
    auto* base =
        static_cast<uint8_t*>(std::aligned_alloc(32, (luma + 2 * chroma + 31) & ~size_t{31}));
    if (!base) return false;
    YuvFrame& f = s.slot[s.slotCount];
    f.plane[0] = base;
    f.plane[1] = base + luma;
    f.plane[2] = base + luma + chroma;
    ++s.slotCount;
    return true;
}

void reportFetchFailure(int32_t n, int32_t code) {
    EncodingRun& run = encodingRun();
    if (code == 2 || code == 3) {
        run.record->lastFrame = n - 1;
        run.frameCount = n - run.startFrame;
        postMessage("   Video Encoding finished at frame # %d.", n - 1);
        return;
    }
    postMessage("  Could not get frame # %d, error code %d.", n, code);
    reportProgress(nullptr, -1);
}

int32_t fetchAndConvert(FrameInputState& s, YuvFrame& slot, int32_t n) {
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    if (const int32_t code = obtainPixels(s, n, pixels, stride)) return code;

    // The buffer is bottom-up: output row 0 is buffer row usedHeight - 1.
    auto sourceRow = [&](int32_t y) { return pixels + area(s.usedHeight - 1 - y, stride); };
    if (s.chromaFormat == 3) {
        for (int32_t y = 0; y < s.usedHeight; ++y) {
            const size_t at = area(y, s.width);
            s.convertRow(sourceRow(y), s.usedWidth, *s.matrix, slot.plane[0] + at,
                         slot.plane[1] + at, slot.plane[2] + at);
        }
        for (int p = 0; p < 3; ++p)
            padPlane(slot.plane[p], s.usedWidth, s.usedHeight, s.width, s.height);
        if (s.monochrome) neutralChroma(s, slot);
        return 0;
    }
    // Each chroma row is padded and filtered horizontally as soon as it is
    // converted, while it is in cache; rows below the picture repeat the last.
    const int32_t half = s.width / 2;
    uint8_t* cb422 = s.chromaFormat == 2 ? slot.plane[1] : s.u422;
    uint8_t* cr422 = s.chromaFormat == 2 ? slot.plane[2] : s.v422;
    for (int32_t y = 0; y < s.usedHeight; ++y) {
        s.convertRow(sourceRow(y), s.usedWidth, *s.matrix, slot.plane[0] + area(y, s.width), s.u444,
                     s.v444);
        if (s.monochrome) continue;
        padPlane(s.u444, s.usedWidth, 1, s.width, 1);
        padPlane(s.v444, s.usedWidth, 1, s.width, 1);
        kernels().subsampleHorizontal(s.u444, s.width, 1, cb422 + area(y, half), s.coSited);
        kernels().subsampleHorizontal(s.v444, s.width, 1, cr422 + area(y, half), s.coSited);
    }
    padPlane(slot.plane[0], s.usedWidth, s.usedHeight, s.width, s.height);
    if (s.monochrome) {
        neutralChroma(s, slot);
        return 0;
    }
    padPlane(cb422, half, s.usedHeight, half, s.height);
    padPlane(cr422, half, s.usedHeight, half, s.height);
    if (s.chromaFormat == 1) {
        kernels().subsampleVertical(s.u422, half, s.height, slot.plane[1], s.fieldBased);
        kernels().subsampleVertical(s.v422, half, s.height, slot.plane[2], s.fieldBased);
    }
    return 0;
}

void copySlot(const FrameInputState& s, const YuvFrame& slot, YuvFrame& destination) {
    std::memcpy(destination.plane[0], slot.plane[0], area(s.width, s.height));
    const size_t chroma = area(s.chromaWidth, s.chromaHeight);
    for (int p = 1; p <= 2; ++p) {
        if (s.monochrome)
            std::memset(destination.plane[p], 128, chroma);
        else
            std::memcpy(destination.plane[p], slot.plane[p], chroma);
    }
}

void deliver(const FrameInputState& s, const YuvFrame& slot, YuvFrame& destination, Delivery how) {
    if (how == Delivery::kView)
        destination = slot;
    else
        copySlot(s, slot, destination);
}

void initColourConversion(int32_t matrixCoefficients) {
    FrameInputState& s = frameInput();
    s.matrix = &colourMatrix(matrixCoefficients);
    s.convertRow = kernels().convertRow;
}

bool allocateFrameInput() {
    releaseFrameInput();
    const SettingsRecord& p = encodingRun().params;
    const VideoEncoder& e = videoEncoder();
    FrameInputState& s = frameInput();
    s = FrameInputState{};
    s.slotCount = std::clamp(p.N, 1, kMaxCached - 1) + 1;
    // An empty cache at the first frame: the first request fetches exactly one picture.
    s.firstCached = encodingRun().startFrame;
    s.validCount = 0;
    s.sourceWidth = encodingRun().record->jobInfo.frameWidth;
    s.usedWidth = e.horizontal_size;
    s.usedHeight = e.vertical_size;
    s.width = e.width;
    s.height = e.height;
    s.chromaWidth = e.chrom_width;
    s.chromaHeight = e.chrom_height;
    s.chromaFormat = p.chromaFormat;
    s.coSited = p.videoType >= 2;
    s.fieldBased = p.progressiveFrame == 0;
    s.monochrome = p.monochrome != 0;
    initColourConversion(p.matrixCoefficients);
    if (!geometryIsSound(s)) {
        postMessage("Could not allocate memory for picture buffers.");
        releaseFrameInput();
        return false;
    }
    if (!allocationsSucceed(s)) {
        releaseFrameInput();
        return false;
    }
    return true;
}

void releaseFrameInput() {
    stopPrefetch();
    FrameInputState& s = frameInput();
    for (YuvFrame& f : s.slot) {
        freePlane(f.plane[0]);  // the block of all three
        f = YuvFrame{};
    }
    freePlane(s.u444);
    freePlane(s.v444);
    freePlane(s.u422);
    freePlane(s.v422);
    freePlane(s.repeatBuffer);
    s.slotCount = 0;
}

namespace {

bool readSerial(FrameInputState& s, YuvFrame& destination, int32_t n, Delivery how) {
    if (n < s.firstCached) return false;  // older than the cache: never asked by the sequence loop
    const int32_t end = s.firstCached + s.validCount;
    if (n >= end) {
        // Keep the newest pictures that still fit beside n, fetch the rest up to n.
        const int32_t first = std::max(s.firstCached, n - s.slotCount + 1);
        const int32_t drop = std::min(first - s.firstCached, s.slotCount);
        std::rotate(s.slot, s.slot + drop, s.slot + s.slotCount);
        s.firstCached = first;
        for (int32_t f = std::max(first, end); f <= n; ++f) {
            if (const int32_t code = fetchAndConvert(s, s.slot[f - first], f)) {
                // Only the pictures before f are valid; a later request fetches again.
                s.validCount = f - first;
                reportFetchFailure(f, code);
                return false;
            }
        }
        s.validCount = n - first + 1;
    }
    deliver(s, s.slot[n - s.firstCached], destination, how);
    return true;
}

bool readCached(YuvFrame& destination, int32_t n, Delivery how) {
    FrameInputState& s = frameInput();
    if (s.slotCount == 0) return false;  // not allocated
    const bool read = framePrefetch().running ? readPrefetched(s, destination, n, how)
                                              : readSerial(s, destination, n, how);
    if (read) noteVideoFramesRead(n - encodingRun().startFrame + 1);
    return read;
}

}  // namespace

bool readFrame(YuvFrame& destination, int32_t n) {
    return readCached(destination, n, Delivery::kCopy);
}

bool viewFrame(YuvFrame& view, int32_t n) { return readCached(view, n, Delivery::kView); }

}  // namespace morvane
