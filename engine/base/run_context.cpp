/*
 * Creates the process's one run state on first use and relays frame counts between stages through
 * hooks that may be unset.
 */
#include "base/run_context.h"

namespace morvane {

EncodingRun& encodingRun() {
    static EncodingRun* run = new EncodingRun{};  // never freed: see JobState
    return *run;
}

void noteVideoFramesRead(int32_t frames) {
    const StageHooks& hooks = encodingRun().hooks;
    if (hooks.videoFramesRead) hooks.videoFramesRead(frames);
}

int32_t videoFrameCountBeyond(int32_t done) {
    EncodingRun& run = encodingRun();
    // Without a hook, done is ignored and nothing waits: with frameCount at 300, done 10 and done
    // 500 both give 300.
    return run.hooks.frameCountBeyond ? run.hooks.frameCountBeyond(done) : run.frameCount.load();
}

}  // namespace morvane
