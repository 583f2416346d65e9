// The engine's player: plays a file into the caller's X window (or a window
// of its own) with pause, resume, stop, seek, volume and full screen, and
// reports progress through the host's callback every 500 ms.
//
// Threads: the callback is called on the engine's timer thread, never on the
// caller's; hosts marshal to their GUI thread. It gets 0..99 while playing,
// 100 at the end of the file (playback then starts over) and -1 once when
// playback fails (a truncated file included), after which it is not called
// again. Only the player that started playback last reports. Once
// StopPlayback or CloseMedia returns, no callback is made. The callback may
// call the player's operations but must not destroy the player, nor wait for
// a thread that is inside StopPlayback or CloseMedia.
#pragma once
#include <cstdint>
#include <string>

#include "morvane.h"
#include "play/play_pipeline.h"
#include "play/playback_timer.h"
#include "play/video_window.h"

namespace morvane {

class MediaPlayer final : private PlaybackTickTarget {
public:
    // The timer is made first so that it outlives players that are static objects.
    MediaPlayer() { playbackTimer(); }
    ~MediaPlayer() { CloseMedia(); }
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Prerolls the file paused; false for a null or empty name or a file that does not play.
    bool OpenMedia(const char* path);
    // owner: the X window to draw into, scaled to its client area keeping the
    // picture's aspect; 0 or a window that does not exist gives the video a
    // top-level window of its own. False when there is no open file or it does not run.
    bool PlayInWindow(unsigned long owner, MorvaneProgressCallback callback, int32_t userValue);
    bool PausePlayback();
    // 0 running, 1 on its way to running, negative on failure; 0 without a file.
    int32_t ResumePlayback();
    // Paused at position 0 with the first picture shown; the progress reports end.
    void StopPlayback();
    // Releases the file, the pipeline and the video window, also after an error.
    void CloseMedia();
    // Hundredths of a decibel: 0 full, -10000 silent. False for a file without sound.
    bool SetVolume(int32_t volume);
    int32_t GetVolume();
    // Accurate; while paused the picture at the new position is shown.
    bool SeekTo(int32_t milliseconds);
    int32_t GetDuration();
    // The native picture size; 0 x 0 without video.
    void GetVideoSize(int32_t* width, int32_t* height);
    int32_t GetPosition();
    bool HasAudio();
    bool HasVideo();
    bool ToggleFullScreen();
    bool FitVideoToWindow();
    // Windows passes the owner's palette and display messages on to the video
    // window; X11 has no such messages, so this answers 0 and does nothing.
    int32_t ForwardOwnerMessage(unsigned long window, int32_t message, int32_t first,
                                int32_t second);

private:
    bool playbackTick() override;
    void report(int32_t percent);
    void resizeOutput();

    PlayPipeline pipeline_;
    VideoWindow video_;
    std::string fileName_;
    MorvaneProgressCallback callback_ = nullptr;  // guarded by the timer's lock
    int32_t userValue_ = 0;
};

}  // namespace morvane
