// The facade: one object bundling the MPEG job, the transcoder and the player.
#pragma once
#include "morvane.h"

namespace morvane {

// Implements the MorvaneEngine interface by forwarding: presets and MPEG jobs go to avi_, the
// other two conversions to convert_, and playback, media info and frame display to play_. It adds
// no state of its own, so return values come straight from the worker objects.
class MorvaneEngineObject final : public MorvaneEngine {
public:
    MorvaneEngineObject();
    ~MorvaneEngineObject() override;

    // Destroys the object itself, so it must have been created with new, and neither the pointer
    // nor any member may be used after the call.
    void Release() override { delete this; }
    // Has nothing left to do, because the constructor has already created all three workers.
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
    // The preset goes to the same avi_ object that ConvertToMpeg runs on, so it has no bearing on
    // the Divx and AVI conversions, which use convert_.
    void SelectMpegPreset(int32_t type, int32_t tv) override { avi_->SelectPreset(type, tv); }
    void SetMpegReservedValue(int32_t value) override { avi_->SetReservedValue(value); }
    bool ConvertToMpeg(const char* input, const char* output, unsigned long previewWindow,
                       MorvaneProgressCallback callback, int32_t userValue) override;
    bool ConvertToDivx(const char* input, const char* output, unsigned long previewWindow,
                       MorvaneProgressCallback callback, int32_t userValue) override;
    bool ConvertToAvi(const char* input, const char* output, unsigned long previewWindow,
                      MorvaneProgressCallback callback, int32_t userValue) override;
    bool OpenMedia(const char* path) override { return play_->OpenMedia(path); }
    bool PlayInWindow(unsigned long owner, MorvaneProgressCallback callback,
                      int32_t userValue) override {
        return play_->PlayInWindow(owner, callback, userValue);
    }
    bool PausePlayback() override { return play_->PausePlayback(); }
    int32_t ResumePlayback() override { return play_->ResumePlayback(); }
    void StopPlayback() override { play_->StopPlayback(); }
    void CloseMedia() override { play_->CloseMedia(); }
    bool SetVolume(int32_t volume) override { return play_->SetVolume(volume); }
    int32_t GetVolume() override { return play_->GetVolume(); }
    bool SeekTo(int32_t ms) override { return play_->SeekTo(ms); }
    int32_t GetDuration() override { return play_->GetDuration(); }
    void GetVideoSize(int32_t* w, int32_t* h) override { play_->GetVideoSize(w, h); }
    int32_t GetPosition() override { return play_->GetPosition(); }
    bool HasAudio() override { return play_->HasAudio(); }
    bool HasVideo() override { return play_->HasVideo(); }
    bool ToggleFullScreen() override { return play_->ToggleFullScreen(); }
    bool FitVideoToWindow() override { return play_->FitVideoToWindow(); }
    int32_t ForwardOwnerMessage(unsigned long window, int32_t message, int32_t first,
                                int32_t second) override {
        return play_->ForwardOwnerMessage(window, message, first, second);
    }
    // The info and frame calls share the one play_ object with the playback calls.
    bool OpenInfo(const char* path) override { return play_->OpenInfo(path); }
    unsigned long SetFrameWindow(unsigned long w) override { return play_->SetFrameWindow(w); }
    bool ShowFrame(int32_t frame) override { return play_->ShowFrame(frame); }
    int32_t GetFrameCount() override { return play_->GetFrameCount(); }
    int32_t GetTotalSeconds() override { return play_->GetTotalSeconds(); }
    const char* GetInfoText() override { return play_->GetInfoText(); }
    int32_t GetFrameWidth() override { return play_->GetFrameWidth(); }
    int32_t GetFrameHeight() override { return play_->GetFrameHeight(); }
    void CloseInfo() override { play_->CloseInfo(); }
    // Ignores both values; the body exists because the interface declares the method.
    void Reserved(int32_t, int32_t) override {}

private:
    // Owned by this object. The three are created in this declaration order, whatever the order of
    // the initializer list, and the destructor deletes them.
    AviConvert* avi_;
    MediaConvert* convert_;
    MediaPlay* play_;
};

}  // namespace morvane
