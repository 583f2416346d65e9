// The player and media-information engine object: the player's operations go
// to MediaPlayer, the information and still-frame operations to MediaInfo.
#pragma once
#include "morvane.h"
#include "play/media_info.h"
#include "play/media_player.h"

namespace morvane {

// Puts the player and the information reader behind the one MediaPlay interface. Calls are passed
// on with their arguments and results unchanged, and the two members are the only state. They
// share nothing here: OpenMedia does not open a file for OpenInfo or the other way round, so each
// side has to be opened and closed by itself.
class MediaPlayObject final : public MediaPlay {
public:
    // Frees and closes nothing. The player and the reader keep what they hold until CloseMedia and
    // CloseInfo are called or this object is destroyed.
    void Release() override {}
    // Both members are ready once constructed, so there is nothing to set up, and this answer says
    // nothing about whether a file can be played.
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
    bool OpenMedia(const char* path) override { return player_.OpenMedia(path); }
    bool PlayInWindow(unsigned long owner, MorvaneProgressCallback callback,
                      int32_t userValue) override {
        return player_.PlayInWindow(owner, callback, userValue);
    }
    bool PausePlayback() override { return player_.PausePlayback(); }
    int32_t ResumePlayback() override { return player_.ResumePlayback(); }
    void StopPlayback() override { player_.StopPlayback(); }
    void CloseMedia() override { player_.CloseMedia(); }
    bool SetVolume(int32_t volume) override { return player_.SetVolume(volume); }
    int32_t GetVolume() override { return player_.GetVolume(); }
    bool SeekTo(int32_t ms) override { return player_.SeekTo(ms); }
    int32_t GetDuration() override { return player_.GetDuration(); }
    void GetVideoSize(int32_t* w, int32_t* h) override { player_.GetVideoSize(w, h); }
    int32_t GetPosition() override { return player_.GetPosition(); }
    bool HasAudio() override { return player_.HasAudio(); }
    bool HasVideo() override { return player_.HasVideo(); }
    bool ToggleFullScreen() override { return player_.ToggleFullScreen(); }
    bool FitVideoToWindow() override { return player_.FitVideoToWindow(); }
    int32_t ForwardOwnerMessage(unsigned long window, int32_t message, int32_t first,
                                int32_t second) override {
        return player_.ForwardOwnerMessage(window, message, first, second);
    }
    bool OpenInfo(const char* path) override { return info_.OpenInfo(path); }
    unsigned long SetFrameWindow(unsigned long w) override { return info_.SetFrameWindow(w); }
    bool ShowFrame(int32_t frame) override { return info_.ShowFrame(frame); }
    int32_t GetFrameCount() override { return info_.GetFrameCount(); }
    int32_t GetTotalSeconds() override { return info_.GetTotalSeconds(); }
    // The text is not copied here. For an AVI file the pointer leads into the reader's own buffer,
    // so it must not be freed or used after this object is gone.
    const char* GetInfoText() override { return info_.GetInfoText(); }
    int32_t GetFrameWidth() override { return info_.GetFrameWidth(); }
    int32_t GetFrameHeight() override { return info_.GetFrameHeight(); }
    void CloseInfo() override { info_.CloseInfo(); }

private:
    // Held by value, so both live exactly as long as this object. Members are destroyed in reverse
    // order: info_ goes first, then player_, whose destructor closes the media.
    MediaPlayer player_;
    MediaInfo info_;
};

}  // namespace morvane
