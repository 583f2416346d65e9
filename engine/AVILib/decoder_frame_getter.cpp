// Compressed video through libavcodec. Frames are numbered by the order in
// which the decoder emits pictures (display order), so frame n is picture n
// whatever the decoder delay or B-frame reordering. Random access restarts
// the decoder at the nearest earlier key frame and decodes forward.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AVILib/frame_getter.h"
#include "AVILib/packed_target.h"
#include "AVILib/pixel_range.h"
#include "AVILib/yuv_scaler.h"

namespace morvane {
namespace {

AVCodecID codecFromFourcc(uint32_t compression, uint32_t handler) {
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = compression ? av_codec_get_id(tables, compression) : AV_CODEC_ID_NONE;
    if (id == AV_CODEC_ID_NONE && handler) id = av_codec_get_id(tables, handler);
    return id;
}

class DecoderFrameGetter : public VideoFrameGetter {
public:
    DecoderFrameGetter(const AVIReadStream& stream, int32_t width, int32_t height)
        : stream_(stream), width_(width), height_(height) {
        bitmap_.header = {BitmapInfoHeader::kBytes,
                          width,
                          height,
                          1,
                          32,
                          kBiRgb,
                          uint32_t(width) * 4u * uint32_t(height),
                          0,
                          0,
                          0,
                          0};
    }

    ~DecoderFrameGetter() override {
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }

    bool open(const AVCodec* codec, const BitmapInfoHeader& h) {
        context_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!context_ || !frame_ || !packet_) return false;
        context_->width = width_;
        context_->height = height_;
        context_->codec_tag = h.biCompression;
        context_->bits_per_coded_sample = h.biBitCount;
        context_->thread_count = 0;
        const auto& format = stream_.format();
        if (format.size() > BitmapInfoHeader::kBytes) {
            size_t extra = format.size() - BitmapInfoHeader::kBytes;
            context_->extradata =
                static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!context_->extradata) return false;
            std::memcpy(context_->extradata, format.data() + BitmapInfoHeader::kBytes, extra);
            context_->extradata_size = int(extra);
        }
        context_->max_pixels = kMaxPicturePixels;
        return avcodec_open2(context_, codec, nullptr) == 0;
    }

    const PackedBitmap* getFrame(int64_t i) override {
        const int64_t count = int64_t(stream_.index().size());
        if (i < 0 || i >= count) return nullptr;
        if (i == cached_) return &bitmap_;
        if (displayOfKey_.empty()) displayOfKey_.assign(size_t(count), kUnknown);
        const int64_t key = std::max<int64_t>(stream_.keyFrameBefore(i), 0);
        if (failed_ || i < nextPicture_ || key > nextPacket_) restartFor(i);
        while (true) {
            int rc = avcodec_receive_frame(context_, frame_);
            if (rc == 0) {
                const int64_t picture = pictureNumber();
                nextPicture_ = picture + 1;
                learnKeyDisplay(frame_->pts, picture);
                if (picture == i) return convert();
                av_frame_unref(frame_);
                if (picture > i) return nullptr;  // an empty chunk: no picture of its own
                continue;
            }
            if (rc != AVERROR(EAGAIN) || !sendNextPacket()) {
                failed_ = true;  // end of the stream (or a dead decoder) before picture i
                return nullptr;
            }
        }
    }

    bool scaleTo(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
        bitmap_.header.biWidth = width;
        bitmap_.header.biHeight = height;
        bitmap_.header.biSizeImage = uint32_t(width) * 4u * uint32_t(height);
        buffer_.clear();
        cached_ = -1;
        return true;
    }

    bool interlaced(bool* topFieldFirst) const override {
        *topFieldFirst = topFieldFirst_;
        return interlaced_;
    }

    // The decoder's reorder depth, known once it has seen the stream's headers.
    int32_t displayDelay() const override { return context_ ? context_->has_b_frames : 0; }

private:
    static constexpr int64_t kUnknown = -1;
    // Chunks sent past the next key frame when measuring a group, enough for
    // any decoder delay to let the group's pictures out.
    static constexpr int64_t kMeasureLookahead = 16;

    // Pictures are numbered from the display number of the key frame decoding
    // starts at. After a restart a decoder drops the leading B-frames of an open
    // group (they refer to the group before), so that number is the key's chunk
    // number plus the count of dropped chunks; it is measured once per key and
    // learnt for every key a numbered run passes.
    void restartFor(int64_t i) {
        int64_t key = std::max<int64_t>(stream_.keyFrameBefore(i), 0);
        while (key > 0) {
            int64_t display = keyDisplay(key);
            if (display >= 0 && display <= i) return restartAt(key, display);
            key = std::max<int64_t>(stream_.keyFrameBefore(key - 1), 0);
        }
        restartAt(0, 0);
    }

    // Without reordering a picture comes out with the chunk number it was sent
    // with, so empty chunks (dropped frames) keep every later number in place;
    // with B-frames pictures are counted in output order.
    int64_t pictureNumber() const {
        const bool lowDelay = context_->has_b_frames == 0 && frame_->pts != AV_NOPTS_VALUE;
        return lowDelay ? frame_->pts : nextPicture_;
    }

    void restartAt(int64_t key, int64_t display) {
        avcodec_flush_buffers(context_);
        nextPacket_ = key;
        nextPicture_ = display;
        cached_ = -1;
        draining_ = failed_ = false;
    }

    void learnKeyDisplay(int64_t packet, int64_t picture) {
        if (packet >= 0 && packet < int64_t(displayOfKey_.size()) &&
            stream_.keyFrameBefore(packet) == packet)
            displayOfKey_[size_t(packet)] = picture;
    }

    int64_t keyDisplay(int64_t key) {
        if (displayOfKey_[size_t(key)] == kUnknown)
            displayOfKey_[size_t(key)] = measureKeyDisplay(key);
        return displayOfKey_[size_t(key)];
    }

    // Decodes the group starting at key and counts its chunks that never give a picture.
    int64_t measureKeyDisplay(int64_t key) {
        const int64_t count = int64_t(stream_.index().size());
        int64_t nextKey = key + 1;
        while (nextKey < count && stream_.keyFrameBefore(nextKey) != nextKey) ++nextKey;
        if (nextKey == key + 1) return key;
        std::vector<bool> seen(size_t(nextKey - key), false);
        restartAt(key, 0);
        const int64_t stop = std::min(nextKey + kMeasureLookahead, count);
        while (true) {
            int rc = avcodec_receive_frame(context_, frame_);
            if (rc == 0) {
                if (frame_->pts >= key && frame_->pts < nextKey)
                    seen[size_t(frame_->pts - key)] = true;
                av_frame_unref(frame_);
            } else if (rc != AVERROR(EAGAIN) || nextPacket_ >= stop || !sendNextPacket()) {
                break;
            }
        }
        failed_ = true;  // the decoder state is spent; the caller restarts
        return key + int64_t(std::count(seen.begin() + 1, seen.end(), false));
    }

    // Sends the next non-empty chunk, or the end-of-stream signal once; false
    // when nothing is left to send.
    bool sendNextPacket() {
        const auto& index = stream_.index();
        while (nextPacket_ < int64_t(index.size())) {
            const AVIIndexEntry& e = index[size_t(nextPacket_++)];
            if (e.size == 0 || av_new_packet(packet_, int(e.size)) != 0) continue;
            int64_t bytes = 0, samples = 0;
            bool read = stream_.read(stream_.start() + nextPacket_ - 1, 1, packet_->data, e.size,
                                     &bytes, &samples) == kAviErrOk;
            if (e.keyFrame) packet_->flags |= AV_PKT_FLAG_KEY;
            packet_->pts = nextPacket_ - 1;  // comes back on the picture of this chunk
            int rc = read ? avcodec_send_packet(context_, packet_) : AVERROR_INVALIDDATA;
            av_packet_unref(packet_);
            if (rc == AVERROR(EAGAIN)) --nextPacket_;  // output first; this chunk goes again
            if (rc == 0 || rc == AVERROR(EAGAIN)) return true;
        }
        if (draining_) return false;
        draining_ = true;
        return avcodec_send_packet(context_, nullptr) == 0;
    }

    const PackedBitmap* convert() {
        interlaced_ = frame_->interlaced_frame != 0;
        topFieldFirst_ = frame_->top_field_first != 0;
        bool fullRange = frame_->color_range == AVCOL_RANGE_JPEG;
        AVPixelFormat format = withoutJpegRange(AVPixelFormat(frame_->format), &fullRange);
        const AVFrame* picture = frame_;
        if (frame_->width != width_ || frame_->height != height_) {
            const AVFrame* scaled = yuvScaler_.scale(*frame_, format, width_, height_);
            if (scaled) picture = scaled;
        }
        sws_ = sws_getCachedContext(sws_, picture->width, picture->height, format, width_, height_,
                                    AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws_) return nullptr;
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(sws_, coefficients, fullRange, coefficients, 1, 0, 1 << 16,
                                 1 << 16);
        if (buffer_.empty()) {
            buffer_.assign(size_t(width_) * 4 * size_t(height_), 0);
            bitmap_.bits = buffer_.data();
            bitmap_.bitsSize = buffer_.size();
        }
        const ptrdiff_t stride = ptrdiff_t(width_) * 4;
        const bool converted =  // bottom-up rows
            target_.convert(sws_, picture->data, picture->linesize, picture->height,
                            buffer_.data() + (height_ - 1) * stride, -stride, width_, height_);
        av_frame_unref(frame_);
        if (!converted) return nullptr;
        cached_ = nextPicture_ - 1;
        return &bitmap_;
    }

    const AVIReadStream& stream_;
    int32_t width_, height_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    YuvScaler yuvScaler_;  // scaled jobs: to the new size in the decoder's format first
    PackedTarget target_;
    std::vector<uint8_t> buffer_;
    PackedBitmap bitmap_{};
    int64_t nextPacket_ = 0, nextPicture_ = 0, cached_ = -1;
    bool draining_ = false, failed_ = false;
    bool interlaced_ = false, topFieldFirst_ = true;  // of the picture last converted
    std::vector<int64_t> displayOfKey_;  // per chunk; kUnknown unless a key frame's number is known
};

}  // namespace

std::unique_ptr<VideoFrameGetter> openDecoderFrameGetter(const AVIReadStream& stream) {
    BitmapInfoHeader h;
    int32_t width, height;
    if (!BitmapInfoHeader::parse(stream.format().data(), stream.format().size(), &h) ||
        !streamPictureSize(stream, &width, &height))
        return nullptr;
    const AVCodec* codec =
        avcodec_find_decoder(codecFromFourcc(h.biCompression, stream.header().fccHandler));
    if (!codec) return nullptr;
    auto getter = std::make_unique<DecoderFrameGetter>(stream, width, height);
    if (!getter->open(codec, h)) return nullptr;
    return getter;
}

}  // namespace morvane
