/*
 * Demuxes one stream of a file and hands out its decoded frames one at a time. next asks the codec
 * for a frame first and calls sendNextPacket only when the codec wants input, repeating until a
 * frame appears or the stream ends. When reading stops, a null packet makes the codec give up the
 * pictures it still holds. The demuxer, codec, packet and frame belong to the StreamDecoder, which
 * reuses the frame for each picture.
 */
#include "container_source/stream_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "AVILib/frame_getter.h"

namespace morvane {
namespace {

// Packets a decoder may refuse in a row before it counts as dead.
constexpr int kMaxRefusedPackets = 64;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

AVFormatContext* openContainer(const char* path, std::string* why) {
    // A damaged file makes the libraries complain on standard error at every
    // packet; the job says what matters through its own messages.
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* format = nullptr;
    int rc = avformat_open_input(&format, path, nullptr, nullptr);
    if (rc < 0) {
        if (why) *why = "the file is not a media file that can be read (" + errorText(rc) + ")";
        return nullptr;
    }
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        if (why) *why = "its streams cannot be read (" + errorText(rc) + ")";
        // Also sets format to null, so the return below reports the failure.
        avformat_close_input(&format);
    }
    return format;
}

// Rounds to the nearest microsecond: 3003 in a base of 1/90000 becomes 33367. The caller must sort
// out AV_NOPTS_VALUE first, as pullFrame does.
int64_t toMicroseconds(int64_t time, AVRational base) {
    return av_rescale_q(time, base, AVRational{1, 1000000});
}

bool StreamDecoder::open(const char* path, int index, std::string* why) {
    close();
    format_ = openContainer(path, why);
    if (!format_) return false;
    if (index < 0 || unsigned(index) >= format_->nb_streams) return false;
    stream_ = format_->streams[index];
    // Lets the demuxer drop the other streams' packets early; sendNextPacket still checks the
    // index of what gets through.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodecParameters* p = stream_->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(p->codec_id);
    const char* container = format_->iformat->long_name ? format_->iformat->long_name
                                                        : format_->iformat->name;
    if (!decoder) {
        if (why)
            *why = std::string("its ") + av_get_media_type_string(p->codec_type) + " codec " +
                   avcodec_get_name(p->codec_id) + " in " + container + " has no decoder";
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_ || avcodec_parameters_to_context(codec_, p) < 0) {
        close();
        return false;
    }
    codec_->pkt_timebase = stream_->time_base;
    codec_->thread_count = 0;  // the codec's own threads, one per core
    codec_->max_pixels = kMaxPicturePixels;
    const int rc = avcodec_open2(codec_, decoder, nullptr);
    if (rc < 0) {
        if (why)
            *why = std::string("its codec ") + avcodec_get_name(p->codec_id) + " in " + container +
                   " cannot be decoded (" + errorText(rc) + ")";
        avcodec_free_context(&codec_);
        close();
        return false;
    }
    draining_ = ended_ = false;
    return true;
}

// Can run on a half-opened or closed object, since each free call accepts null and clears its
// pointer. stream_ points into format_, so it is only reset.
void StreamDecoder::close() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    stream_ = nullptr;
}

// True means the codec is worth asking again. Only refusals of this stream's packets count, and
// the count restarts at each call.
bool StreamDecoder::sendNextPacket() {
    for (int refused = 0; refused < kMaxRefusedPackets;) {
        const int rc = av_read_frame(format_, packet_);
        if (rc < 0) {
            // Any read error counts as the end. The first one starts draining; a second means
            // there is nothing more to give the codec.
            if (draining_) return false;
            draining_ = true;
            return avcodec_send_packet(codec_, nullptr) == 0;
        }
        if (packet_->stream_index != stream_->index) {
            av_packet_unref(packet_);
            continue;
        }
        const int sent = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        // Output is waiting: this packet is lost; rare, as frames are taken first.
        if (sent == 0 || sent == AVERROR(EAGAIN)) return true;
        ++refused;  // a damaged packet: go on with the next
    }
    return false;
}

AVFrame* StreamDecoder::next() {
    if (!codec_ || ended_) return nullptr;
    av_frame_unref(frame_);
    while (true) {
        const int rc = avcodec_receive_frame(codec_, frame_);
        if (rc == 0) return frame_;
        if (rc != AVERROR(EAGAIN) || !sendNextPacket()) {
            // Stays set until seek or open clears it, so later calls return null without touching
            // the codec.
            ended_ = true;
            return nullptr;
        }
    }
}

bool StreamDecoder::seek(int64_t time) {
    if (!codec_ || av_seek_frame(format_, stream_->index, time, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Drops pictures from the old position and takes the codec out of draining, so that it accepts
    // packets again.
    avcodec_flush_buffers(codec_);
    draining_ = ended_ = false;
    return true;
}

int64_t StreamDecoder::timeOf(const AVFrame& frame) const {
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

}  // namespace morvane
