/*
 * Turns the compressed or PCM chunks of an AVI sound stream into 16-bit interleaved PCM with
 * libavcodec and libswresample. open picks the codec from the wave format block and decides how
 * chunks become packets: through a parser, in whole blocks, or as they are. feed sends the packets
 * and collects the resulting PCM in ready_, and decodeFrame hands that out one piece at a time. At
 * the end of the input finish brings out what the parser and decoder still hold, after which
 * decodeFrame can empty the queue.
 */
#include "AVILib/audio_track_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace morvane {
namespace {

constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr size_t kWaveFormatExBytes = 18;  // WAVEFORMATEX before its extra bytes

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// extra points into the caller's format block and owns nothing, so a choice must not outlive that
// block.
struct CodecChoice {
    AVCodecID id = AV_CODEC_ID_NONE;
    const uint8_t* extra = nullptr;
    size_t extraBytes = 0;
};

// The codec of a format tag through libavformat's RIFF table; PCM by its width.
AVCodecID codecOfTag(uint16_t tag, uint16_t bits) {
    // libavformat expects a list of tables ended by a null pointer.
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tables, tag);
    // The PCM tag does not tell the sample width, so the bit count decides; a width other than 8,
    // 24 or 32 is read as 16-bit.
    if (id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_U8) {
        if (bits == 8) return AV_CODEC_ID_PCM_U8;
        if (bits == 24) return AV_CODEC_ID_PCM_S24LE;
        if (bits == 32) return AV_CODEC_ID_PCM_S32LE;
        return AV_CODEC_ID_PCM_S16LE;
    }
    if (id == AV_CODEC_ID_PCM_F32LE && bits == 64) return AV_CODEC_ID_PCM_F64LE;
    return id;
}

// WAVE_FORMAT_EXTENSIBLE names the real format in the first word of its sub-format.
CodecChoice chooseCodec(const std::vector<uint8_t>& block, const WaveFormat& f) {
    CodecChoice c;
    uint16_t tag = f.wFormatTag;
    size_t extraStart = kWaveFormatExBytes;
    // Bytes 16 and 17 hold the count of extra bytes. A shorter block, such as the plain 16-byte
    // PCM form, has none.
    size_t extraBytes = block.size() >= kWaveFormatExBytes ? le16(block.data() + 16) : 0;
    // The extensible form adds 22 bytes, of which the sub-format starts at offset 24. A declared
    // count of 22 therefore leaves 0 bytes for the codec, and one of 24 leaves 2, starting at
    // offset 40.
    if (tag == kWaveFormatExtensible && block.size() >= kWaveFormatExBytes + 22) {
        tag = le16(block.data() + 24);
        extraStart += 22;
        extraBytes = extraBytes >= 22 ? extraBytes - 22 : 0;
    }
    c.id = codecOfTag(tag, f.wBitsPerSample);
    if (block.size() > extraStart) {
        c.extra = block.data() + extraStart;
        // The declared count is capped by what the block really holds, so the later copy stays
        // inside it.
        c.extraBytes = std::min(extraBytes, block.size() - extraStart);
    }
    return c;
}

// This test and the ADPCM one below rely on libavcodec numbering its codec ids in groups, PCM
// directly before ADPCM and that before AMR.
bool isPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

bool isBlockCodec(AVCodecID id) {
    const bool adpcm = id >= AV_CODEC_ID_ADPCM_IMA_QT && id < AV_CODEC_ID_AMR_NB;
    return adpcm || id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 ||
           id == AV_CODEC_ID_WMAPRO || id == AV_CODEC_ID_WMAVOICE || id == AV_CODEC_ID_WMALOSSLESS;
}

// Formats whose chunks may split or join frames go through a parser; raw AAC
// (with its set-up in the format) has one frame per chunk.
bool wantsParser(const CodecChoice& c) {
    if (isPcm(c.id) || isBlockCodec(c.id)) return false;
    if (c.id == AV_CODEC_ID_AAC) return c.extraBytes == 0;
    return true;
}

// Returns an opened context that the caller owns, or null. why is filled when no decoder exists or
// the decoder refuses the stream, but not when the context cannot be allocated.
AVCodecContext* openContext(const CodecChoice& c, const WaveFormat& f, std::string* why) {
    const AVCodec* codec = avcodec_find_decoder(c.id);
    if (!codec) {
        char text[96];
        std::snprintf(text, sizeof text, "no decoder for audio format tag 0x%04X", f.wFormatTag);
        if (why) *why = text;
        return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    ctx->sample_rate = int(f.nSamplesPerSec);
    av_channel_layout_default(&ctx->ch_layout, f.nChannels);
    ctx->block_align = f.nBlockAlign;
    ctx->bit_rate = int64_t(f.nAvgBytesPerSec) * 8;
    ctx->bits_per_coded_sample = f.wBitsPerSample;
    if (c.extraBytes > 0) {
        // libavcodec needs zeroed padding behind the set-up bytes because its readers may run past
        // the end. The buffer must come from its own allocator, since the context frees it.
        ctx->extradata =
            static_cast<uint8_t*>(av_mallocz(c.extraBytes + AV_INPUT_BUFFER_PADDING_SIZE));
        if (ctx->extradata) {
            std::memcpy(ctx->extradata, c.extra, c.extraBytes);
            ctx->extradata_size = int(c.extraBytes);
        }
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        if (why) *why = std::string("the ") + codec->name + " decoder does not accept this stream";
        // This also sets ctx to null, so the return below reports the failure.
        avcodec_free_context(&ctx);
    }
    return ctx;
}

}  // namespace

// Goes through a complete open on a temporary decoder, so a codec that exists but refuses this
// format also counts as not decodable.
bool canDecodeAudio(const std::vector<uint8_t>& formatBlock, const WaveFormat& format,
                    std::string* why) {
    AudioTrackDecoder probe;
    return probe.open(formatBlock, format, why);
}

bool AudioTrackDecoder::open(const std::vector<uint8_t>& formatBlock, const WaveFormat& format,
                             std::string* why) {
    close();
    if (format.nChannels == 0 || format.nSamplesPerSec == 0) {
        if (why) *why = "the sound has no channels or no sample rate";
        return false;
    }
    const CodecChoice choice = chooseCodec(formatBlock, format);
    context_ = openContext(choice, format, why);
    if (!context_) return false;
    // The result is null for a codec without a parser; feed then passes chunks on directly.
    if (wantsParser(choice)) parser_ = av_parser_init(choice.id);
    // Block codecs (ADPCM, WMA) take whole blocks per packet.
    if (isBlockCodec(choice.id) && format.nBlockAlign > 1) packetBytes_ = format.nBlockAlign;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // Sound with more than two channels is mixed down to stereo by the converter.
    outputChannels_ = format.nChannels == 1 ? 1 : 2;
    nominalRate_ = int32_t(format.nSamplesPerSec);
    if (!packet_ || !frame_) {
        close();
        return false;
    }
    return true;
}

// Also runs at the start of open and on a half-built decoder. The libav free functions accept null
// and clear the pointer themselves, but av_parser_close does not clear it, so parser_ is reset by
// hand.
void AudioTrackDecoder::close() {
    avcodec_free_context(&context_);
    if (parser_) av_parser_close(parser_);
    parser_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&convert_);
    packetBytes_ = 0;
    finished_ = false;
    ready_.clear();
}

bool AudioTrackDecoder::feed(const uint8_t* data, size_t size) {
    if (!context_) return false;
    if (parser_) {
        while (size > 0) {
            uint8_t* out = nullptr;
            int outSize = 0;
            // The parser may take bytes without giving a packet, because it keeps an incomplete
            // frame for the next feed. One chunk can also yield several packets, hence the loop.
            const int used = av_parser_parse2(parser_, context_, &out, &outSize, data, int(size),
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) return false;
            data += used;
            size -= size_t(used);
            if (outSize > 0) sendPacket(out, size_t(outSize));
            // Neither input used nor output given means no progress; leaving here prevents an
            // endless loop.
            if (used == 0 && outSize == 0) break;
        }
        return true;
    }
    const size_t step = packetBytes_ ? packetBytes_ : size;
    // With blocks of 1024 bytes, a chunk of 2500 is sent as 1024, 1024 and 452. Without a block
    // size the whole chunk is one packet.
    for (size_t at = 0; at < size; at += step) sendPacket(data + at, std::min(step, size - at));
    return true;
}

// Works once per open; later calls return false. True means that new PCM was queued, so the caller
// should go on with decodeFrame.
bool AudioTrackDecoder::finish() {
    if (!context_ || finished_) return false;
    finished_ = true;
    const size_t before = ready_.size();
    if (parser_) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // Empty input makes the parser release the frame it was holding back. This must come
        // before the null packet below, after which the decoder takes no more data.
        av_parser_parse2(parser_, context_, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        if (outSize > 0) sendPacket(out, size_t(outSize));
    }
    if (avcodec_send_packet(context_, nullptr) >= 0) receiveFrames();
    return ready_.size() > before;
}

// A packet the decoder refuses (damaged data) is skipped; decoding goes on.
bool AudioTrackDecoder::sendPacket(const uint8_t* data, size_t size) {
    // Copied into a packet of its own because the decoder needs padding behind the data, which the
    // caller's buffer need not have.
    if (av_new_packet(packet_, int(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    const int rc = avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    // Taking out all finished frames after each packet keeps the decoder ready to accept the next
    // one.
    receiveFrames();
    return rc >= 0;
}

void AudioTrackDecoder::receiveFrames() {
    // Ends when the decoder wants more input or is drained; a packet may give no frame or several.
    while (avcodec_receive_frame(context_, frame_) >= 0) {
        convertFrame();
        av_frame_unref(frame_);
    }
}

// To 16-bit interleaved PCM, one or two channels, at the declared rate (a
// decoder may report another, as HE-AAC does).
bool AudioTrackDecoder::convertFrame() {
    // Created at the first frame, since the decoder's real sample format, layout and rate are
    // known only then. It is kept for later frames because a resampler carries samples over from
    // one to the next.
    if (!convert_) {
        AVChannelLayout out;
        av_channel_layout_default(&out, outputChannels_);
        const int rc = swr_alloc_set_opts2(&convert_, &out, AV_SAMPLE_FMT_S16, nominalRate_,
                                           &frame_->ch_layout, AVSampleFormat(frame_->format),
                                           frame_->sample_rate, 0, nullptr);
        if (rc < 0 || swr_init(convert_) < 0) {
            swr_free(&convert_);
            return false;
        }
    }
    // An upper limit that includes samples still inside the converter; the buffer is cut to the
    // true count afterwards.
    const int room = swr_get_out_samples(convert_, frame_->nb_samples);
    if (room <= 0) return false;
    std::vector<uint8_t> pcm(size_t(room) * 2 * size_t(outputChannels_));
    uint8_t* out[1] = {pcm.data()};
    const int samples =
        swr_convert(convert_, out, room, const_cast<const uint8_t**>(frame_->extended_data),
                    frame_->nb_samples);
    if (samples <= 0) return false;
    // Two bytes per sample and channel: 1152 stereo samples make 1152 x 2 x 2 = 4608 bytes.
    pcm.resize(size_t(samples) * 2 * size_t(outputChannels_));
    ready_.push_back(std::move(pcm));
    return true;
}

AudioTrackDecoder::Status AudioTrackDecoder::decodeFrame(const uint8_t** pcm, size_t* bytes) {
    *pcm = nullptr;
    *bytes = 0;
    if (!context_) return Status::kError;
    // An empty queue is not an error: the caller feeds more, or calls finish at the end of the
    // input.
    if (ready_.empty()) return Status::kNeedMoreData;
    // taken_ keeps the bytes alive after they leave the queue, so the returned pointer holds until
    // the next call that delivers PCM.
    taken_ = std::move(ready_.front());
    ready_.pop_front();
    *pcm = taken_.data();
    *bytes = taken_.size();
    return Status::kOk;
}

}  // namespace morvane
