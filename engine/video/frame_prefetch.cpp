// The prefetch thread: fetches and converts pictures in display order ahead
// of the sequence loop, into the same cache the serial path uses. It calls
// the source in the same order as the serial path, each picture once, and
// leaves every report (end of stream, errors) to the request that reaches
// the failed picture, so the stream is the same either way.
#include <algorithm>
#include <system_error>

#include "base/progress.h"
#include "base/run_context.h"
#include "video/frame_input.h"
#include "video/frame_input_state.h"

namespace morvane {
namespace {

int32_t nextToFetch(const FrameInputState& s) { return s.firstCached + s.validCount; }

bool mayFetch(const FrameInputState& s, const FramePrefetch& p) {
    const int32_t next = nextToFetch(s);
    return p.failedFrame < 0 && !p.halted && next <= p.lastFrame && next <= p.newest + p.lookahead;
}

// Under the lock: frees the oldest slot when the table is full and returns the
// slot for the next picture. With the lookahead bound of mayFetch, the table
// then still holds the N + 1 pictures up to the newest request, as the serial
// cache does.
YuvFrame reserveSlot(FrameInputState& s) {
    if (s.validCount == s.slotCount) {
        std::rotate(s.slot, s.slot + 1, s.slot + s.slotCount);
        ++s.firstCached;
        --s.validCount;
    }
    return s.slot[s.validCount];
}

void fetchLoop() {
    FrameInputState& s = frameInput();
    FramePrefetch& p = framePrefetch();
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        p.changed.wait(lock, [&] { return p.quit || mayFetch(s, p); });
        if (p.quit) return;
        const int32_t n = nextToFetch(s);
        YuvFrame target = reserveSlot(s);
        lock.unlock();
        const int32_t code = fetchAndConvert(s, target, n);
        lock.lock();
        if (code == 0) {
            ++s.validCount;
        } else {
            p.failedFrame = n;
            p.failedCode = code;
        }
        p.changed.notify_all();
    }
}

}  // namespace

FramePrefetch& framePrefetch() {
    static FramePrefetch prefetch;
    return prefetch;
}

bool startFramePrefetch() {
    FrameInputState& s = frameInput();
    FramePrefetch& p = framePrefetch();
    if (p.running || s.slotCount == 0) return p.running;
    const EncodingRun& run = encodingRun();
    // A GOP and a reference step ahead: while a GOP is coded again, or the
    // coder waits for its second thread, the next GOP's pictures are made.
    p.lookahead = std::clamp(run.params.N + run.params.M, 2, kMaxLookahead);
    for (int32_t k = 0; k < p.lookahead; ++k) {
        if (!allocateSlot(s)) return false;  // the extra slots are freed with the rest
    }
    p.newest = s.firstCached - 1;
    p.lastFrame = run.startFrame + run.frameCount - 1;
    p.failedFrame = -1;
    p.halted = false;
    p.quit = false;
    try {
        p.thread = std::thread(fetchLoop);
    } catch (const std::system_error&) {
        return false;
    }
    p.running = true;
    return true;
}

void stopPrefetch() {
    FramePrefetch& p = framePrefetch();
    if (!p.running) return;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.quit = true;
    }
    p.changed.notify_all();
    p.thread.join();
    p.running = false;
}

bool readPrefetched(FrameInputState& s, YuvFrame& destination, int32_t n, Delivery how) {
    FramePrefetch& p = framePrefetch();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.newest = std::max(p.newest, n);
    p.lastFrame = std::max(p.lastFrame, n);  // asked for: fetch it even past the run or its end
    p.halted = false;
    p.changed.notify_all();
    for (;;) {
        if (n < s.firstCached) return false;  // older than the cache
        if (n < nextToFetch(s)) {
            deliver(s, s.slot[n - s.firstCached], destination, how);
            return true;
        }
        if (p.failedFrame >= 0 && p.failedFrame <= n) break;
        p.changed.wait(lock);
    }
    const int32_t failed = p.failedFrame, code = p.failedCode;
    const bool ended = code == 2 || code == 3;
    // Nothing more is fetched until a later request asks for it again.
    if (ended) p.lastFrame = failed - 1;
    p.halted = !ended;
    p.failedFrame = -1;
    p.changed.notify_all();
    lock.unlock();
    reportFetchFailure(failed, code);
    return false;
}

}  // namespace morvane
