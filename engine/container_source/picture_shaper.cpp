/*
 * Turns and deinterlaces decoded frames through a libavfilter graph whose chain is written from
 * the ShapeSteps. The caller pulls until it gets false, then pushes one frame, and at the end
 * pushes null so that the filters release what they hold. The graph is built on the first push and
 * rebuilt when the size or format changes. Without steps no graph is used, and one held frame
 * takes its place.
 */
#include "container_source/picture_shaper.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>

namespace morvane {
namespace {
// Must agree with the time_base text that build gives the buffer source.
constexpr AVRational kTimeBase{1, 1000000};  // of the stamps pushed and pulled
}

std::string shapeFilterChain(const ShapeSteps& steps) {
    std::string chain;
    auto add = [&chain](const char* filter) {
        if (!chain.empty()) chain += ',';
        chain += filter;
    };
    // Deinterlacing comes first: the fields are rows of the stored picture.
    if (steps.deinterlace) add("bwdif=mode=send_frame:parity=auto:deint=all");
    if (steps.mirror) add("hflip");
    if (steps.rotation == 90) add("transpose=clock");
    if (steps.rotation == 180) add("hflip,vflip");
    if (steps.rotation == 270) add("transpose=cclock");
    // An output format alone is not a step: an empty chain stays empty, matching the path in push
    // that skips the graph.
    if (!chain.empty() && steps.outputFormat >= 0)
        chain += std::string(",format=") + av_get_pix_fmt_name(AVPixelFormat(steps.outputFormat));
    return chain;
}

void PictureShaper::close() {
    avfilter_graph_free(&graph_);
    // Both filters belonged to the graph and were freed with it.
    source_ = sink_ = nullptr;
    av_frame_free(&held_);
    width_ = height_ = 0;
    format_ = -1;
}

bool PictureShaper::build(const AVFrame& frame) {
    avfilter_graph_free(&graph_);
    graph_ = avfilter_graph_alloc();
    if (!graph_) return false;
    graph_->nb_threads = 1;  // the encoder's own threads have the other cores
    char args[256];
    const AVRational sar = frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio
                                                             : AVRational{1, 1};
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d",
                  frame.width, frame.height, frame.format, sar.num, sar.den);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = outputs && inputs &&
              avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args,
                                           nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph_) >= 0;
    if (ok) {
        // The ends cross over: the source's open output feeds the chain's input, and the chain's
        // output feeds the sink.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        ok = avfilter_graph_parse_ptr(graph_, shapeFilterChain(steps_).c_str(), &inputs, &outputs,
                                      nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        avfilter_graph_free(&graph_);
        return false;
    }
    width_ = frame.width;
    height_ = frame.height;
    format_ = frame.format;
    return true;
}

bool PictureShaper::push(AVFrame* frame) {
    if (!steps_.any()) {
        if (!frame) return true;
        if (!held_ && !(held_ = av_frame_alloc())) return false;
        // Holds one frame only, so a second push before a pull replaces the first.
        av_frame_unref(held_);
        return av_frame_ref(held_, frame) == 0;
    }
    if (frame && (!graph_ || frame->width != width_ || frame->height != height_ ||
                  frame->format != format_)) {
        if (!build(*frame)) return false;  // a new size starts a new graph
    }
    // Null before any frame is a success, as there is nothing to flush.
    if (!graph_) return frame == nullptr;
    // The flag leaves the caller's reference intact, since the decoder reuses that frame; a null
    // frame tells the graph that the stream has ended.
    return av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

bool PictureShaper::pull(AVFrame* out) {
    if (!steps_.any()) {
        // buf[0] tells a filled frame from a blank one; the move blanks held_, so the next pull
        // returns false.
        if (!held_ || !held_->buf[0]) return false;
        av_frame_move_ref(out, held_);
        return true;
    }
    if (!graph_ || av_buffersink_get_frame(sink_, out) < 0) return false;
    // bwdif halves the time base; the stamps go back to the one pushed.
    if (out->pts != AV_NOPTS_VALUE)
        out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(sink_), kTimeBase);
    return true;
}

}  // namespace morvane
