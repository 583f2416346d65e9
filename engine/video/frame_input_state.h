// Internal state of the frame input, shared by the picture cache and the
// prefetch thread that fills it ahead of the sequence loop.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "video/colour_convert.h"
#include "video/yuv_frame.h"

namespace morvane {

// N + 1 pictures (N is at most 32), plus the prefetch lookahead.
constexpr int32_t kMaxCached = 33;
constexpr int32_t kMaxLookahead = 40;
constexpr int32_t kMaxSlots = kMaxCached + kMaxLookahead;

// The prefetch thread fetches pictures in display order up to `lookahead`
// past the newest request. Fields below the mutex are shared with it.
struct FramePrefetch {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false, quit = false;
    int32_t lookahead = 0;
    int32_t newest = 0;        // newest display number requested
    int32_t lastFrame = 0;     // last display number of the run
    int32_t failedFrame = -1;  // a fetch that failed, kept until a request reaches it
    int32_t failedCode = 0;
    bool halted = false;  // after a reported error, until the next request
};

struct FrameInputState {
    YuvFrame slot[kMaxSlots];
    int32_t slotCount;     // N + 1, and the lookahead while prefetching
    int32_t firstCached;   // display number held by slot 0
    int32_t validCount;    // slots 0..validCount-1 hold firstCached, firstCached + 1, ...
    uint8_t *u444, *v444;  // one converted chroma row each
    uint8_t *u422, *v422;
    uint8_t* repeatBuffer;
    int32_t repeatRemaining, repeatFirst, repeatLast, repeatStride;
    const ColourMatrix* matrix;
    ConvertRowFn convertRow;
    // Geometry taken at allocation.
    int32_t sourceWidth, usedWidth, usedHeight;  // source width; converted size
    int32_t width, height, chromaWidth, chromaHeight, chromaFormat;
    bool coSited, fieldBased, monochrome;
};

FrameInputState& frameInput();
FramePrefetch& framePrefetch();

// Fetches display frame n from the source (or the repeat buffer) and converts
// it into slot. Returns 0, or the source's result code; never reports.
int32_t fetchAndConvert(FrameInputState& s, YuvFrame& slot, int32_t n);
// Reports a failed fetch of frame n like the serial cache does: the end of the
// stream cuts the run's frame count, other codes are errors.
void reportFetchFailure(int32_t n, int32_t code);
void copySlot(const FrameInputState& s, const YuvFrame& slot, YuvFrame& destination);
// How a cached picture reaches the caller: copied into its planes, or shown in place.
enum class Delivery { kCopy, kView };
void deliver(const FrameInputState& s, const YuvFrame& slot, YuvFrame& destination, Delivery how);
// One more slot at the end of the table; false (nothing added) when memory runs out.
bool allocateSlot(FrameInputState& s);

bool readPrefetched(FrameInputState& s, YuvFrame& destination, int32_t n, Delivery how);
void stopPrefetch();

}  // namespace morvane
