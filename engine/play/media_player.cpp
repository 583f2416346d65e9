/*
 * Joins a playback pipeline, a video window and a shared timer into one player. Opening creates
 * the window and prerolls the pipeline into it; playing shows the window, starts the pipeline and
 * registers with the timer, whose ticks turn position and end of stream into callback reports. The
 * callback and its user value are shared with the timer thread and are written under the timer's
 * lock. Closing runs in the reverse order: timer, pipeline, window.
 */
#include "play/media_player.h"

#include <algorithm>
#include <climits>

#include "play/volume_units.h"

namespace morvane {
namespace {

// Clamps instead of wrapping: times beyond 2147483647 ms, about 24.8 days, stay at that value and
// do not turn negative.
int32_t toInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool MediaPlayer::OpenMedia(const char* path) {
    CloseMedia();
    if (!path) return false;
    fileName_ = path;
    {
        // Ticks read callback_ under this lock, so the callback of the previous file is dropped
        // under it too.
        auto lock = playbackTimer().hold();
        callback_ = nullptr;
    }
    if (fileName_.empty()) return false;
    // The window has to exist before the pipeline opens, because the video sink is built on its
    // id. It is shown only when playback starts and there is video.
    video_.create(baseName(fileName_).c_str());
    if (!pipeline_.open(fileName_.c_str(), video_.id())) {
        video_.destroy();
        return false;
    }
    return true;
}

bool MediaPlayer::PlayInWindow(unsigned long owner, MorvaneProgressCallback callback,
                               int32_t userValue) {
    if (!pipeline_.isOpen()) return false;
    if (HasVideo()) {
        video_.show(owner, pipeline_.videoSize());
        resizeOutput();
    }
    // Only a negative result is a failure; 1 means the pipeline is still on its way to running.
    if (pipeline_.play() < 0) return false;
    {
        // Both values change under one lock, so a tick cannot pair a new callback with an old user
        // value. This comes before the timer starts, so the first tick already finds them.
        auto lock = playbackTimer().hold();
        callback_ = callback;
        userValue_ = userValue;
    }
    playbackTimer().start(this);
    return true;
}

bool MediaPlayer::PausePlayback() { return pipeline_.pause(); }

int32_t MediaPlayer::ResumePlayback() { return pipeline_.play(); }

void MediaPlayer::StopPlayback() {
    // Stopped first, so that no tick reports a position while the pipeline rewinds.
    playbackTimer().stop(this);
    pipeline_.rewindPaused();
}

void MediaPlayer::CloseMedia() {
    playbackTimer().stop(this);
    pipeline_.close();  // before the window: the sink draws into it until then
    video_.destroy();
}

bool MediaPlayer::SetVolume(int32_t volume) {
    if (!HasAudio()) return false;
    pipeline_.setVolume(volumeToLinear(volume));
    return true;
}

// Without sound this gives 0, which is also the reading for full volume; HasAudio tells the two
// apart.
int32_t MediaPlayer::GetVolume() { return HasAudio() ? linearToVolume(pipeline_.volume()) : 0; }

bool MediaPlayer::SeekTo(int32_t milliseconds) { return pipeline_.seek(milliseconds, true); }

int32_t MediaPlayer::GetDuration() {
    return pipeline_.isOpen() ? toInt32(pipeline_.durationMs()) : 0;
}

void MediaPlayer::GetVideoSize(int32_t* width, int32_t* height) {
    const WindowSize size = HasVideo() ? pipeline_.videoSize() : WindowSize{};
    if (width) *width = size.width;
    if (height) *height = size.height;
}

int32_t MediaPlayer::GetPosition() { return toInt32(pipeline_.positionMs()); }

bool MediaPlayer::HasAudio() { return pipeline_.hasAudio(); }

bool MediaPlayer::HasVideo() { return pipeline_.hasVideo(); }

bool MediaPlayer::ToggleFullScreen() {
    if (!HasVideo() || !video_.toggleFullScreen()) return false;
    resizeOutput();
    return true;
}

bool MediaPlayer::FitVideoToWindow() {
    if (!HasVideo() || !video_.fitToOwner()) return false;
    resizeOutput();
    return true;
}

int32_t MediaPlayer::ForwardOwnerMessage(unsigned long, int32_t, int32_t, int32_t) { return 0; }

// The picture follows the video window's size; a paused picture is drawn again.
void MediaPlayer::resizeOutput() {
    pipeline_.setOutputSize(video_.size());
    pipeline_.redraw();
}

// Takes no lock itself: its only caller, playbackTick, already runs under the timer's lock.
void MediaPlayer::report(int32_t percent) {
    if (callback_) callback_(percent, userValue_);
}

// Runs under the timer's lock, every 500 ms while this player is current.
bool MediaPlayer::playbackTick() {
    VideoWindow::handleEvents();
    switch (pipeline_.takeEnd()) {
        case PlaybackEnd::Complete:
            report(100);
            // Does not wait for the seek to finish, which would hold the timer's lock meanwhile.
            pipeline_.seek(0, false);  // plays on from the start
            return true;
        case PlaybackEnd::Error:
            report(-1);
            pipeline_.halt();
            return false;
        case PlaybackEnd::None:
            break;
    }
    const int64_t duration = pipeline_.durationMs();
    // Without a known duration there is no percentage to give, so this tick stays silent but the
    // ticks go on.
    if (duration <= 0) return true;
    // At 30000 ms of 120000 this gives 25. The clamp below stops at 99, because 100 is kept for
    // the real end of the file.
    const int64_t percent = pipeline_.positionMs() * 100 / duration;
    report(int32_t(std::clamp<int64_t>(percent, 0, 99)));
    return true;
}

}  // namespace morvane
