// The information report and still frames of AVI files, read through the
// engine's own AVI reader and the AVI source's frame decoders.
#pragma once
#include <cstdint>
#include <memory>

#include "AVILib/AVIReadHandler.h"
#include "AVILib/frame_getter.h"
#include "play/info_text.h"

namespace morvane {

class AviInfoReader {
public:
    AviInfoReader();
    ~AviInfoReader();

    // False when the file is no AVI the reader can parse (the text stays as it was).
    bool open(const char* path);
    void close();
    void setFrameWindow(unsigned long window) { frameWindow_ = window; }
    // Draws frame n (0 = the stream's first) scaled into the frame window when
    // frames are available and the window is viewable.
    void showFrame(int32_t n);

    int32_t frameCount() const { return framesAvailable_ ? totalFrames_ : 0; }
    int32_t totalSeconds() const { return totalSeconds_; }
    int32_t frameWidth() const { return framesAvailable_ ? width_ : 0; }
    int32_t frameHeight() const { return framesAvailable_ ? height_ : 0; }
    const char* text() const { return text_.c_str(); }

private:
    void describeVideo();
    // False when the audio format cannot be had (the report ends there).
    bool describeAudio();
    bool openFrameGetter();

    unsigned long frameWindow_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t totalFrames_ = 0, totalSeconds_ = 0;
    bool framesAvailable_ = false;
    bool decodedFrames_ = false;  // by a decoder, not stored as DIBs
    std::unique_ptr<AVIReadHandler> file_;
    const AVIReadStream* video_ = nullptr;
    const AVIReadStream* audio_ = nullptr;
    std::unique_ptr<VideoFrameGetter> frames_;
    InfoText text_;
};

}  // namespace morvane
