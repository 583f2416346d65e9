// Pictures of the container source, read strictly in order: output picture k
// shows the latest source picture whose time is at most k / output rate (to
// the nearest half output frame, so that stamps rounded to milliseconds
// still meet their picture).
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "AVILib/preview_x11.h"
#include "base/frame_timing.h"
#include "container_source/container_source.h"
#include "container_source/container_state.h"

namespace morvane {
namespace {

constexpr int32_t kFailed = 4;

// Output picture k's time, half an output frame late, in microseconds from time zero.
int64_t pictureDeadlineUs(int64_t k) {
    const FrameTiming& t = frameTiming();
    __extension__ typedef __int128 Wide;
    return int64_t((Wide(2 * k + 1) * 1000000 * t.outputScale) / (Wide(2) * t.outputRate));
}

// The next shaped frame, its pts set to its time from time zero in microseconds.
AVFrame* pullFrame(ContainerVideo& v, const ContainerFacts& facts) {
    AVFrame* out = av_frame_alloc();
    if (!out) return nullptr;
    while (!v.shaper.pull(out)) {
        if (v.flushed) {
            av_frame_free(&out);
            return nullptr;
        }
        AVFrame* decoded = v.decoder.next();
        if (decoded) {
            const int64_t time = v.decoder.timeOf(*decoded);
            // A picture without a stamp follows the one before by a frame.
            const AVRational rate = facts.frameRate.num > 0 ? facts.frameRate : AVRational{25, 1};
            const int64_t us =
                time != AV_NOPTS_VALUE
                    ? toMicroseconds(time, v.decoder.stream()->time_base) - facts.startUs
                    : v.lastTimeUs + int64_t(1000000) * rate.den / rate.num;
            decoded->pts = us;
            v.lastTimeUs = us;
        } else {
            v.flushed = true;
        }
        if (!v.shaper.push(decoded)) v.flushed = true;
    }
    return out;
}

// Moves the shown frame on to the last one due by output picture k.
void advanceTo(ContainerVideo& v, const ContainerFacts& facts, int64_t k) {
    const int64_t deadline = pictureDeadlineUs(k);
    while (!v.ended) {
        if (!v.pending) v.pending = pullFrame(v, facts);
        if (!v.pending) {
            v.ended = true;  // the last picture stays on screen
            break;
        }
        // The first picture shows from the start, whatever its stamp.
        if (v.shown && v.pending->pts > deadline) break;
        av_frame_free(&v.shown);
        v.shown = v.pending;
        v.pending = nullptr;
        v.placed = false;
    }
}

}  // namespace

bool openContainerStreams() {
    ContainerSource& c = containerSource();
    ContainerVideo& v = c.video;
    closeContainerStreams();
    if (c.facts.videoIndex < 0) return c.facts.audioIndex >= 0;
    std::string why;
    return v.decoder.open(inputAnalysis().inputPath, c.facts.videoIndex, &why);
}

void closeContainerStreams() {
    ContainerVideo& v = containerSource().video;
    av_frame_free(&v.shown);
    av_frame_free(&v.pending);
    v.shaper.close();
    v.decoder.close();
    v.placed = v.ended = v.flushed = false;
    v.lastTimeUs = 0;
}

void setContainerPicturePlan(const PicturePlan& plan, bool deinterlace) {
    ContainerSource& c = containerSource();
    ShapeSteps steps = c.facts.turn;
    steps.deinterlace = deinterlace;
    c.video.shaper.setSteps(steps);
    c.video.placer.open(plan);
    c.video.placed = false;
}

int32_t getContainerFrame(int32_t, int32_t n, uint8_t** pixels, int32_t* stride,
                          VideoFrameStatus* status) {
    ContainerSource& c = containerSource();
    ContainerVideo& v = c.video;
    if (status) *status = {kFailed, 0};
    if (!v.decoder.isOpen()) return kFailed;
    advanceTo(v, c.facts, n);
    if (!v.shown) return kFailed;
    if (!v.placed && !v.placer.place(*v.shown)) return kFailed;
    v.placed = true;
    const uint8_t* picture = v.placer.picture();
    drawPreviewFrame(c.previewWindow, picture, v.placer.width(), v.placer.height());
    if (pixels) *pixels = const_cast<uint8_t*>(picture);
    if (stride) *stride = v.placer.width() * 4;
    if (status) *status = {0, 0};
    return 0;
}

void setContainerPreviewWindow(unsigned long window) { containerSource().previewWindow = window; }

void releaseContainerFrameBuffer() { containerSource().video.placer.close(); }

ContainerSource& containerSource() {
    static ContainerSource source;
    return source;
}

}  // namespace morvane
