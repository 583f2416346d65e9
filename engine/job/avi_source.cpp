// Opening and closing the AVI source and its video frames.
#include "job/avi_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AVILib/MyError.h"
#include "AVILib/dib_convert.h"
#include "AVILib/preview_x11.h"
#include "base/frame_timing.h"
#include "base/progress.h"
#include "job/avi_source_state.h"
#include "job/encoding_run.h"
#include "job/input_analysis.h"

namespace morvane {
namespace {

bool openVideo(AviSource& s, const char* path) {
    if (s.fallbackUse != AviSource::Fallback::kAlways) {
        s.frameGetter = openDibFrameGetter(*s.videoStream);
        if (!s.frameGetter) s.frameGetter = openDecoderFrameGetter(*s.videoStream);
        if (s.frameGetter) return true;
    }
    if (s.fallbackUse == AviSource::Fallback::kNever) return false;
    s.fallbackReader = std::make_unique<StreamFallbackReader>();
    if (s.fallbackReader->open(path)) return true;
    s.fallbackReader.reset();
    return false;
}

bool fetchFallbackFrame(AviSource& s, int32_t frame, int32_t stride, int32_t height) {
    // framesRead counts from the stream's first frame.
    int64_t wanted = int64_t(frame) - inputAnalysis().firstFrame;
    s.frameBuffer.assign(size_t(stride) * size_t(height), 0);
    StreamFallbackReader& r = *s.fallbackReader;
    // A frame already shown repeats the last picture; dropped frames are decoded past.
    if (wanted < r.framesRead()) return r.copyCurrent(s.frameBuffer.data(), stride);
    while (r.framesRead() <= wanted)
        if (!r.readNext(s.frameBuffer.data(), stride)) return false;
    return true;
}

bool fetchDecodedFrame(AviSource& s, int32_t frame, int32_t width, int32_t height) {
    const PackedBitmap* bitmap = s.frameGetter->getFrame(int64_t(frame) - s.videoStream->start());
    if (!bitmap) return false;
    s.frameBuffer.resize(size_t(width) * 4 * size_t(height));
    convertDibToFrame(*bitmap, s.frameBuffer.data(), width, height);
    return true;
}

bool isDroppedFrame(const AviSource& s, int32_t frame) {
    if (!s.videoStream || s.fallbackReader) return false;
    const int64_t i = int64_t(frame) - s.videoStream->start();
    const auto& index = s.videoStream->index();
    return i > 0 && i < int64_t(index.size()) && index[size_t(i)].size == 0;
}

// Whether the data of frame is gone from the file: the file was cut short
// while it is read, and its index promises more than it holds.
bool frameCutOff(const AviSource& s, int32_t frame) {
    if (!s.videoStream || !s.file) return false;
    const int64_t i = int64_t(frame) - s.videoStream->start();
    const auto& index = s.videoStream->index();
    if (i < 0 || i >= int64_t(index.size())) return false;
    const AVIIndexEntry& e = index[size_t(i)];
    return e.position + 8 + int64_t(e.size) > s.file->file().currentSize();
}

// A frame that cannot be read ends the source where the file was cut off
// (2, the end of the stream, with a warning), and fails the job otherwise (4).
int32_t frameFailure(const AviSource& s, int32_t frame) {
    if (!frameCutOff(s, frame)) {
        encodingRun().readError = true;
        return 4;
    }
    const InputAnalysis& a = inputAnalysis();
    const double secondsPerFrame = a.videoRate ? double(a.videoScale) / a.videoRate : 0;
    postMessage("Warning: the file ends at %.1f s of its %.1f s",
                (frame - a.firstFrame) * secondsPerFrame,
                (a.lastFrame - a.firstFrame + 1) * secondsPerFrame);
    return 2;
}

// The source frame as bottom-up BGR0 of the analysed size; null when it cannot
// be had. A scaled job asks again for a frame it already holds: nothing to fetch.
uint8_t* fetchSourceFrame(AviSource& s, int32_t frame) {
    const InputAnalysis& a = inputAnalysis();
    if (s.scaler.isOpen() && frame == s.scaledFrame) return nullptr;
    if (isDroppedFrame(s, frame) && s.haveFrame) {
        // An empty chunk is a dropped frame: the previous picture stays on screen.
        if (s.scaler.isOpen()) s.scaledFrame = frame;
        return s.scaler.isOpen() ? nullptr : s.frameBuffer.data();
    }
    const int32_t width = s.scaler.isOpen() ? s.frameWidth : a.width;
    const int32_t height = s.scaler.isOpen() ? s.frameHeight : a.height;
    const bool ok = width > 0 && height > 0 &&
                    (s.fallbackReader      ? fetchFallbackFrame(s, frame, width * 4, height)
                     : s.deinterlace.on    ? fetchDeinterlacedFrame(s, frame, width, height)
                                           : s.frameGetter && fetchDecodedFrame(s, frame, width, height));
    s.haveFrame = s.haveFrame || ok;
    return ok ? s.frameBuffer.data() : nullptr;
}

}  // namespace

AviSource& aviSource() {
    static AviSource source;
    return source;
}

bool openStreams() {
    AviSource& s = aviSource();
    if (s.file) return true;
    const char* path = inputAnalysis().inputPath;
    try {
        s.file = AVIReadHandler::create(path);
    } catch (const MyError& e) {
        postDiagnostic("%s", e.gets());
        return false;
    }
    s.videoStream = s.file->getStream(makeFourcc("vids"), 0);
    if (s.videoStream && !openVideo(s, path)) return false;
    s.audioStream = s.file->getStream(makeFourcc("auds"), 0);
    s.audioSource = std::make_unique<AVIAudioSource>(*s.file);
    if (!s.audioSource->init()) s.audioSource.reset();
    return s.videoStream || s.audioStream;
}

void closeStreams() {
    AviSource& s = aviSource();
    s.fallbackReader.reset();
    s.frameGetter.reset();
    s.videoStream = s.audioStream = nullptr;
    s.audioSource.reset();
    s.file.reset();
    s.scaler.close();
    s.scaledFrame = -1;
    s.haveFrame = false;
    startDeinterlacing(s, false);
}

int32_t mapOutputFrame(int32_t n) {
    const InputAnalysis& a = inputAnalysis();
    int32_t last = std::max(outputFrameCount() - 1, 0);
    n = std::clamp(n, 0, last);
    const int64_t f = a.firstFrame + sourceFrameAt(n);
    return int32_t(std::clamp<int64_t>(f, a.firstFrame, std::max(a.lastFrame, a.firstFrame)));
}

int32_t getVideoFrame(int32_t, int32_t n, uint8_t** pixels, int32_t* stride,
                      VideoFrameStatus* status) {
    AviSource& s = aviSource();
    const InputAnalysis& a = inputAnalysis();
    if (status) *status = {4, 0};
    const int32_t frame = mapOutputFrame(n);
    const bool scaling = s.scaler.isOpen();
    int32_t width = a.width, height = a.height;
    uint8_t* picture = fetchSourceFrame(s, frame);
    // A scaled picture is made once per source frame; repeats take it again.
    if (scaling && (picture || frame == s.scaledFrame)) {
        if (frame != s.scaledFrame) s.scaler.scale(picture);
        s.scaledFrame = frame;
        picture = const_cast<uint8_t*>(s.scaler.picture());
        width = s.scaler.width();
        height = s.scaler.height();
    }
    if (!picture) {
        const int32_t code = frameFailure(s, frame);
        if (status) status->resultCode = code;
        return code;
    }
    drawPreviewFrame(s.previewWindow, picture, width, height);
    if (pixels) *pixels = picture;
    if (stride) *stride = width * 4;
    if (status) *status = {0, 0};
    return 0;
}

void setPicturePlan(const PicturePlan& plan, bool deinterlace) {
    AviSource& s = aviSource();
    const InputAnalysis& a = inputAnalysis();
    s.scaledFrame = -1;
    s.frameWidth = a.width;
    s.frameHeight = a.height;
    startDeinterlacing(s, deinterlace);
    // A decoder converts its pictures anyway: it scales them in the same pass
    // (not when deinterlacing, which needs the fields as they are).
    if (plan.scale && s.frameGetter && !s.deinterlace.on &&
        s.frameGetter->scaleTo(plan.activeWidth, plan.activeHeight)) {
        s.frameWidth = plan.activeWidth;
        s.frameHeight = plan.activeHeight;
    }
    s.scaler.open(plan, s.frameWidth, s.frameHeight);
}

int32_t alwaysZero() { return 0; }

void setPreviewWindow(unsigned long window) { aviSource().previewWindow = window; }

void releaseFrameBuffer() { std::vector<uint8_t>().swap(aviSource().frameBuffer); }

}  // namespace morvane
