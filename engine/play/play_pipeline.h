// The playback pipeline: a `playbin` over one file, with a video sink that
// scales the picture into the player's video window (keeping its aspect) and
// an audio sink that discards the sound on machines without a sound device.
#pragma once
#include <atomic>
#include <cstdint>

#include "play/video_window.h"

typedef struct _GstElement GstElement;

namespace morvane {

enum class PlaybackEnd { None, Complete, Error };

class PlayPipeline {
public:
    PlayPipeline() = default;
    ~PlayPipeline() { close(); }
    PlayPipeline(const PlayPipeline&) = delete;
    PlayPipeline& operator=(const PlayPipeline&) = delete;

    // Builds the pipeline for path and prerolls it paused; videoWindow 0 (no
    // X display) discards the picture. False when the file does not play.
    bool open(const char* path, unsigned long videoWindow);
    void close();
    bool isOpen() const { return playbin_ != nullptr; }

    bool hasVideo() const { return videoStreams_ > 0; }
    bool hasAudio() const { return audioStreams_ > 0; }
    WindowSize videoSize() const { return videoSize_; }

    // The state change's outcome: 0 done, 1 still on its way, negative failure.
    int32_t play();
    bool pause();
    // Paused at the start, the first picture shown.
    void rewindPaused();
    // Keeps nothing running after an error; the position reads 0.
    void halt();
    // Shows the picture again at the output size when paused.
    void redraw();
    // Accurate flushing seek; wait lets the new position settle before returning.
    bool seek(int64_t milliseconds, bool wait);

    int64_t positionMs() const;
    int64_t durationMs() const;
    void setVolume(double linear);
    double volume() const;
    // The size the picture is scaled to (keeping aspect, with black borders).
    void setOutputSize(WindowSize size);
    // The end of the file or an error posted since the last call, if any.
    PlaybackEnd takeEnd();

    // Pipelines of this process that GStreamer has not finalised yet: a closed
    // pipeline that something still holds stays counted.
    static int unreleased();

private:
    void readStreams();
    void watchReach(GstElement* sink);

    GstElement* playbin_ = nullptr;
    GstElement* scaleCaps_ = nullptr;  // the capsfilter that sets the output size
    int videoStreams_ = 0;
    int audioStreams_ = 0;
    WindowSize videoSize_;
    int64_t openedDurationMs_ = 0;
    // The furthest stream time the sinks have been given, in nanoseconds.
    std::atomic<int64_t> reachedNs_{0};
};

}  // namespace morvane
