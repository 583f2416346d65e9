// What every pipeline of the engine does alike around its state changes: one
// bus policy, the wait for a preroll, and the teardown.
#pragma once
#include <atomic>
#include <cstdint>

typedef struct _GstElement GstElement;

namespace kavelo::pipeline {

// The bus policy: only the end (EOS) and errors stay on the bus for whoever
// reads the outcome; every other message is dropped where it is posted, so
// nothing piles up while nobody reads.
void keepEndsOnly(GstElement* pipeline);

enum class Preroll { Done, Failed, TimedOut, Stopped };

// Waits until the pipeline's last state change is complete (its sinks hold
// data after PAUSED, a flushing seek or a step), it failed (an error posted
// meanwhile fails it: the error follows on the bus), or timeoutMs passed.
// stop (may be null) ends the wait early.
Preroll waitForPreroll(GstElement* pipeline, int64_t timeoutMs,
                       const std::atomic<bool>* stop = nullptr);
// Pauses the pipeline and waits for its preroll.
Preroll pauseAndPreroll(GstElement* pipeline, int64_t timeoutMs,
                        const std::atomic<bool>* stop = nullptr);

// Stops the pipeline and drops the caller's reference; messages still on its
// bus, which hold references to elements, go first.
void releasePipeline(GstElement* pipeline);

}  // namespace kavelo::pipeline
