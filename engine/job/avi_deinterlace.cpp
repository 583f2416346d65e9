// Deinterlacing of the AVI source's decoded pictures (bwdif, one frame per
// frame), for interlaced AVIs whose fields do not fit the output picture.
// bwdif answers picture n once it has n + 1, so the source is read one
// picture ahead; the job asks for pictures in order.
extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>

#include "AVILib/dib_convert.h"
#include "job/avi_source_state.h"
#include "job/input_analysis.h"

namespace morvane {
namespace {

// Source picture n as bottom-up BGR0 in d.raw; a dropped frame repeats the last.
bool fetchRaw(AviSource& s, int64_t n, int32_t width, int32_t height) {
    AviDeinterlace& d = s.deinterlace;
    const int64_t i = n - s.videoStream->start();
    const PackedBitmap* bitmap = s.frameGetter->getFrame(i);
    const auto& index = s.videoStream->index();
    const bool dropped = i > 0 && i < int64_t(index.size()) && index[size_t(i)].size == 0;
    if (!bitmap) return dropped && !d.raw.empty();
    d.raw.resize(size_t(width) * 4 * size_t(height));
    convertDibToFrame(*bitmap, d.raw.data(), width, height);
    return true;
}

bool pushNext(AviSource& s, int32_t width, int32_t height) {
    AviDeinterlace& d = s.deinterlace;
    const InputAnalysis& a = inputAnalysis();
    if (d.nextPush > a.lastFrame || !fetchRaw(s, d.nextPush, width, height)) return false;
    AVFrame* in = av_frame_alloc();
    if (!in) return false;
    in->format = AV_PIX_FMT_BGR0;
    in->width = width;
    in->height = height;
    in->data[0] = d.raw.data();
    in->linesize[0] = width * 4;
    in->pts = d.nextPush++;
    in->interlaced_frame = 1;
    // The rows are stored bottom-up: with an even count the fields swap places.
    in->top_field_first = (height % 2 == 0) != (a.topFieldFirst != 0);
    const bool pushed = d.shaper.push(in);  // the shaper copies the unowned rows
    av_frame_free(&in);
    return pushed;
}

}  // namespace

void startDeinterlacing(AviSource& s, bool on) {
    AviDeinterlace& d = s.deinterlace;
    d.shaper.close();
    d.ready = -1;
    d.flushed = false;
    std::vector<uint8_t>().swap(d.raw);
    d.on = on && s.frameGetter && s.videoStream;
    if (!d.on) return;
    ShapeSteps steps;
    steps.deinterlace = true;
    steps.outputFormat = AV_PIX_FMT_BGR0;
    d.shaper.setSteps(steps);
    d.nextPush = inputAnalysis().firstFrame;
}

bool fetchDeinterlacedFrame(AviSource& s, int32_t frame, int32_t width, int32_t height) {
    AviDeinterlace& d = s.deinterlace;
    AVFrame* out = av_frame_alloc();
    if (!out) return false;
    while (d.ready < frame) {
        if (d.shaper.pull(out)) {
            s.frameBuffer.resize(size_t(width) * 4 * size_t(height));
            for (int32_t y = 0; y < height && y < out->height; ++y)
                std::memcpy(s.frameBuffer.data() + size_t(y) * width * 4,
                            out->data[0] + ptrdiff_t(y) * out->linesize[0], size_t(width) * 4);
            d.ready = out->pts;
            av_frame_unref(out);
            continue;
        }
        if (d.flushed) break;  // the source has ended: its last picture stays
        if (!pushNext(s, width, height)) {
            d.shaper.push(nullptr);
            d.flushed = true;
        }
    }
    av_frame_free(&out);
    return d.ready >= 0;
}

}  // namespace morvane
