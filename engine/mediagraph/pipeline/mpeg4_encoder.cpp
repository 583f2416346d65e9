/*
 * Wraps a libavcodec encoder as a GStreamer video encoder element. The base class calls setFormat,
 * which opens a codec for the negotiated size and rate, then handleFrame for each picture, and
 * finish at the end to drain what the codec still holds. Packets come out later than their
 * pictures and in another order, so the frame number travels through the codec as the pts and
 * leads pushPackets back to the right frame. The codec objects live from one setFormat to the
 * next, or until stop or finalize.
 */
#include "pipeline/mpeg4_encoder.h"

#include <gst/gst.h>
#include <gst/video/gstvideoencoder.h>
#include <gst/video/video.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

struct KaveloMpeg4Enc {
    GstVideoEncoder parent;
    gint64 bitrate;
    gint quantizer;
    GstVideoInfo info;  // of the input, once negotiated
    // These three are made together in openCodec and freed together in closeCodec; a null context
    // means that no format is set.
    AVCodecContext* context;
    AVFrame* picture;
    AVPacket* packet;
};

struct KaveloMpeg4EncClass {
    GstVideoEncoderClass parent;
};

// Numbering starts at 1 because GObject reserves property id 0.
enum { kPropBitrate = 1, kPropQuantizer };
constexpr gint64 kDefaultBitrate = 800000;

// Generates kavelo_mpeg4_enc_get_type() and the parent class pointer, and expects the init and
// class_init functions below under exactly these names.
G_DEFINE_TYPE(KaveloMpeg4Enc, kavelo_mpeg4_enc, GST_TYPE_VIDEO_ENCODER)

KaveloMpeg4Enc* self(gpointer object) { return reinterpret_cast<KaveloMpeg4Enc*>(object); }

void closeCodec(KaveloMpeg4Enc* enc) {
    // The libav free functions accept null and reset the pointer, so closing twice, or after a
    // half-finished open, does no harm.
    avcodec_free_context(&enc->context);
    av_frame_free(&enc->picture);
    av_packet_free(&enc->packet);
}

// Hands every packet the codec has ready to the frame it was coded from
// (its pts is that frame's number); B-frames make them come out of order.
GstFlowReturn pushPackets(KaveloMpeg4Enc* enc) {
    auto* encoder = GST_VIDEO_ENCODER(enc);
    for (;;) {
        const int got = avcodec_receive_packet(enc->context, enc->packet);
        // EAGAIN means the codec wants another picture first, EOF that it has been drained;
        // neither is an error.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return GST_FLOW_OK;
        if (got < 0) return GST_FLOW_ERROR;
        // The lookup adds a reference, which gst_video_encoder_finish_frame takes over below.
        GstVideoCodecFrame* frame = gst_video_encoder_get_frame(encoder, int(enc->packet->pts));
        if (!frame) {
            av_packet_unref(enc->packet);
            continue;
        }
        // The data is copied because the packet is reused for the next round.
        frame->output_buffer = gst_buffer_new_memdup(enc->packet->data, enc->packet->size);
        if (enc->packet->flags & AV_PKT_FLAG_KEY) GST_VIDEO_CODEC_FRAME_SET_SYNC_POINT(frame);
        av_packet_unref(enc->packet);
        const GstFlowReturn flow = gst_video_encoder_finish_frame(encoder, frame);
        if (flow != GST_FLOW_OK) return flow;
    }
}

bool openCodec(KaveloMpeg4Enc* enc, const GstVideoInfo& info) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    // The time base and key frame distance are derived from the rate, so a stream without a fixed
    // one is refused.
    if (!codec || info.fps_n <= 0 || info.fps_d <= 0) return false;
    // Stored in the element before any check, so that setFormat can release whatever was made when
    // opening fails.
    AVCodecContext* c = enc->context = avcodec_alloc_context3(codec);
    enc->picture = av_frame_alloc();
    enc->packet = av_packet_alloc();
    if (!c || !enc->picture || !enc->packet) return false;
    c->width = info.width;
    c->height = info.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // MPEG-4 counts time in at most 65535 steps a second (120000/1001 is not exact).
    av_reduce(&c->time_base.num, &c->time_base.den, info.fps_d, info.fps_n, 65535);
    c->framerate = {info.fps_n, info.fps_d};
    c->sample_aspect_ratio = {info.par_n, info.par_d};
    // Ten seconds of frames: 25 fps gives 250, 30000/1001 gives 300. Rates so low that this rounds
    // to 0 still get 1.
    c->gop_size = std::max(1, int(std::lround(10.0 * info.fps_n / info.fps_d)));
    c->max_b_frames = 2;
    if (enc->quantizer > 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // libavcodec expresses quality in lambda units, hence the factor on the 1-31 quantiser.
        c->global_quality = FF_QP2LAMBDA * enc->quantizer;
    } else {
        // A buffer of one second, drained at up to 1.5 times the rate, makes the
        // rate control hold its average over short clips as well as long ones.
        c->bit_rate = enc->bitrate;
        c->rc_max_rate = enc->bitrate + enc->bitrate / 2;
        // The default of 800000 gives a peak of 1200000 and a buffer of 800000 bits. The field is
        // an int while the property is 64-bit, so larger values are capped.
        c->rc_buffer_size = int(std::min<gint64>(enc->bitrate, G_MAXINT));
    }
    return avcodec_open2(c, codec, nullptr) == 0;
}

gboolean setFormat(GstVideoEncoder* encoder, GstVideoCodecState* state) {
    KaveloMpeg4Enc* enc = self(encoder);
    // The format may change in mid-stream, and size and rate are fixed once a codec is open, so
    // each format gets a new one.
    closeCodec(enc);
    if (GST_VIDEO_INFO_FORMAT(&state->info) != GST_VIDEO_FORMAT_I420 ||
        !openCodec(enc, state->info)) {
        closeCodec(enc);
        return FALSE;
    }
    enc->info = state->info;
    GstCaps* caps = gst_caps_new_simple("video/mpeg", "mpegversion", G_TYPE_INT, 4, "systemstream",
                                        G_TYPE_BOOLEAN, FALSE, nullptr);
    // Setting the output state takes over the caps and returns a reference to the new state, which
    // is not needed here.
    gst_video_codec_state_unref(gst_video_encoder_set_output_state(encoder, caps, state));
    return gst_video_encoder_negotiate(encoder);
}

// Owns one reference to frame and gives it up on each path. The base class keeps the frame in its
// own list until it is finished, which is how pushPackets can still find it after later pictures
// have gone in.
GstFlowReturn handleFrame(GstVideoEncoder* encoder, GstVideoCodecFrame* frame) {
    KaveloMpeg4Enc* enc = self(encoder);
    GstVideoFrame mapped;
    if (!enc->context ||
        !gst_video_frame_map(&mapped, &enc->info, frame->input_buffer, GST_MAP_READ)) {
        gst_video_codec_frame_unref(frame);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    AVFrame* picture = enc->picture;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = enc->context->width;
    picture->height = enc->context->height;
    // I420 and YUV420P share the plane order Y, Cb, Cr, so the picture can point straight into the
    // mapped buffer; the strides carry any row padding.
    for (int plane = 0; plane < 3; ++plane) {
        picture->data[plane] = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, plane));
        picture->linesize[plane] = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, plane);
    }
    // The time base is one frame long, so consecutive frame numbers are also evenly spaced times:
    // at 25 fps, number 50 stands for 2 s.
    picture->pts = frame->system_frame_number;
    picture->quality = enc->quantizer > 0 ? FF_QP2LAMBDA * enc->quantizer : 0;
    picture->pict_type =
        GST_VIDEO_CODEC_FRAME_IS_FORCE_KEYFRAME(frame) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // The codec copies a picture that it does not own, so the buffer may go now.
    const int sent = avcodec_send_frame(enc->context, picture);
    gst_video_frame_unmap(&mapped);
    gst_video_codec_frame_unref(frame);
    return sent < 0 ? GST_FLOW_ERROR : pushPackets(enc);
}

GstFlowReturn finish(GstVideoEncoder* encoder) {
    KaveloMpeg4Enc* enc = self(encoder);
    // A null picture switches the codec to draining, which releases the pictures held back for
    // B-frames. With no codec open there is nothing to drain, and that counts as success.
    if (!enc->context || avcodec_send_frame(enc->context, nullptr) < 0) return GST_FLOW_OK;
    return pushPackets(enc);
}

gboolean stop(GstVideoEncoder* encoder) {
    closeCodec(self(encoder));
    return TRUE;
}

// openCodec reads the bit rate, so a change made while a codec is open waits for the next format.
void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    KaveloMpeg4Enc* enc = self(object);
    if (id == kPropBitrate)
        enc->bitrate = g_value_get_int64(value);
    else if (id == kPropQuantizer)
        enc->quantizer = g_value_get_int(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    KaveloMpeg4Enc* enc = self(object);
    if (id == kPropBitrate)
        g_value_set_int64(value, enc->bitrate);
    else if (id == kPropQuantizer)
        g_value_set_int(value, enc->quantizer);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

void finalize(GObject* object) {
    closeCodec(self(object));
    // The parent's finalize frees the instance itself, so it has to come last.
    G_OBJECT_CLASS(kavelo_mpeg4_enc_parent_class)->finalize(object);
}

void kavelo_mpeg4_enc_init(KaveloMpeg4Enc* enc) {
    // These match the defaults declared in class_init, which GObject does not apply to the fields
    // by itself.
    enc->bitrate = kDefaultBitrate;
    enc->quantizer = 0;
    enc->context = nullptr;
    enc->picture = nullptr;
    enc->packet = nullptr;
}

void kavelo_mpeg4_enc_class_init(KaveloMpeg4EncClass* klass) {
    auto* object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = finalize;
    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, kPropBitrate,
        g_param_spec_int64("bitrate", "Bit rate", "Average bits per second", 1, G_MAXINT64,
                           kDefaultBitrate, flags));
    g_object_class_install_property(
        object, kPropQuantizer,
        g_param_spec_int("quantizer", "Quantizer", "Constant quantizer (0: hold the bit rate)", 0,
                         31, 0, flags));
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "MPEG-4 Part 2 video encoder",
                                          "Codec/Encoder/Video", "DivX video through libavcodec",
                                          "Kavelo Video Convert");
    // Accepting I420 alone makes the elements upstream convert to the one layout that handleFrame
    // maps.
    static GstStaticPadTemplate sink = GST_STATIC_PAD_TEMPLATE(
        "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("I420")));
    static GstStaticPadTemplate src =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                GST_STATIC_CAPS("video/mpeg, mpegversion = (int) 4, "
                                                "systemstream = (boolean) false"));
    gst_element_class_add_static_pad_template(element, &sink);
    gst_element_class_add_static_pad_template(element, &src);
    auto* video = GST_VIDEO_ENCODER_CLASS(klass);
    video->set_format = setFormat;
    video->handle_frame = handleFrame;
    video->finish = finish;
    video->stop = stop;
}

}  // namespace

namespace kavelo::pipeline {

bool registerMpeg4Encoder() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        // Another copy of this library in the process may have registered it.
        if (GstElementFactory* factory = gst_element_factory_find(kMpeg4EncoderFactory)) {
            gst_object_unref(factory);
            registered = true;
            return;
        }
        // Rank NONE keeps automatic element selection from choosing this encoder; it is created by
        // name. The null plugin makes the registration local to the process.
        registered = gst_element_register(nullptr, kMpeg4EncoderFactory, GST_RANK_NONE,
                                          kavelo_mpeg4_enc_get_type());
    });
    return registered;
}

}  // namespace kavelo::pipeline
