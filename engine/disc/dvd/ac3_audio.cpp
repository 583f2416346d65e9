/*
 * Turns the current job's PCM into a sound stream file, coded as AC-3 or kept as big-endian LPCM.
 * Both entry points go through runAudioStage, which owns the input and the file and takes the
 * coding step as a callable. For AC-3, codeAll pulls PCM, addSamples gathers it in one codec
 * frame, and drain writes the packets each full frame yields. The partly filled last frame has to
 * go in before the null frame that flushes the encoder.
 */
#include "disc/dvd/ac3_audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "audio/audio_input.h"
#include "base/progress.h"
#include "job/encoding_run.h"

namespace morvane {
namespace {

// soundBitRate in the disc plan counts the same 192000; changing only one of them would put the
// fit to disc off.
constexpr int64_t kAc3BitRate = 192000;

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// out is borrowed: the stage opens and closes it. Between calls to addSamples, filled stays below
// the frame's nb_samples.
struct Ac3Coder {
    std::unique_ptr<AVCodecContext, CodecDeleter> context;
    std::unique_ptr<AVFrame, CodecDeleter> frame;
    std::unique_ptr<AVPacket, CodecDeleter> packet;
    std::FILE* out = nullptr;
    int32_t channels = 2;
    int32_t filled = 0;  // samples per channel in frame
};

bool openCoder(Ac3Coder& c, int32_t sampleRate, int32_t channels) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (!codec) return false;
    c.context.reset(avcodec_alloc_context3(codec));
    c.frame.reset(av_frame_alloc());
    c.packet.reset(av_packet_alloc());
    if (!c.context || !c.frame || !c.packet) return false;
    AVCodecContext& x = *c.context;
    x.sample_fmt = AV_SAMPLE_FMT_FLTP;
    x.sample_rate = sampleRate;
    x.bit_rate = kAc3BitRate;
    av_channel_layout_default(&x.ch_layout, channels);
    // Opening the codec sets frame_size, so the frame's buffer can only be sized after this.
    if (avcodec_open2(&x, codec, nullptr) < 0) return false;
    c.channels = channels;
    AVFrame& f = *c.frame;
    f.format = x.sample_fmt;
    f.nb_samples = x.frame_size;
    f.sample_rate = sampleRate;
    if (av_channel_layout_copy(&f.ch_layout, &x.ch_layout) < 0) return false;
    return av_frame_get_buffer(&f, 0) >= 0;
}

// Sends a frame (null: the end) and writes every packet that comes out.
bool drain(Ac3Coder& c, AVFrame* frame) {
    // Every earlier packet has been taken out by now, so the encoder has room for this frame.
    if (avcodec_send_frame(c.context.get(), frame) < 0) return false;
    for (;;) {
        const int r = avcodec_receive_packet(c.context.get(), c.packet.get());
        // EAGAIN means the encoder wants more input, EOF that the flush is complete; both end a
        // normal drain.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        const size_t size = static_cast<size_t>(c.packet->size);
        const bool written = std::fwrite(c.packet->data, 1, size, c.out) == size;
        av_packet_unref(c.packet.get());
        if (!written) return false;
    }
}

bool sendFilledFrame(Ac3Coder& c) {
    AVFrame& f = *c.frame;
    if (av_frame_make_writable(&f) < 0) return false;
    for (int32_t ch = 0; ch < c.channels; ++ch) {
        float* plane = reinterpret_cast<float*>(f.extended_data[ch]);
        // A full frame skips this loop. With 1536 samples to a frame and 1000 filled, the last 536
        // of each channel become zero instead of repeating old sound.
        for (int32_t i = c.filled; i < f.nb_samples; ++i) plane[i] = 0;  // the end is quiet
    }
    c.filled = 0;
    return drain(c, &f);
}

// Adds n samples per channel of planar 16-bit PCM.
bool addSamples(Ac3Coder& c, const int16_t (*pcm)[kMaxFrameSamples], int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // The encoder may still hold a reference to the buffer sent last, so a new frame starts by
        // making sure it can be overwritten.
        if (c.filled == 0 && av_frame_make_writable(c.frame.get()) < 0) return false;
        for (int32_t ch = 0; ch < c.channels; ++ch)
            reinterpret_cast<float*>(c.frame->extended_data[ch])[c.filled] = pcm[ch][i] / 32768.0f;
        if (++c.filled == c.frame->nb_samples && !sendFilledFrame(c)) return false;
    }
    return true;
}

bool codeAll(Ac3Coder& c, AudioInput& input) {
    static int16_t pcm[2][kMaxFrameSamples];
    for (;;) {
        // The count covers all channels together: 2304 samples in stereo are 1152 for each
        // channel.
        const int32_t samples = ReadAudioFrame(input, pcm, c.channels, 2);
        if (samples == 0) break;
        // Returns without flushing; runAudioStage then sees the cancel and posts no write error.
        if (cancelRequested()) return false;
        if (!addSamples(c, pcm, samples / c.channels)) return false;
    }
    if (c.filled > 0 && !sendFilledFrame(c)) return false;
    return drain(c, nullptr);
}

// Big-endian 16-bit sample groups of the job's PCM.
bool writeLpcm(AudioInput& input, std::FILE* out, int32_t channels) {
    static int16_t pcm[2][kMaxFrameSamples];
    std::vector<uint8_t> bytes;
    for (;;) {
        const int32_t samples = ReadAudioFrame(input, pcm, channels, 2);
        if (samples == 0) return true;
        if (cancelRequested()) return false;
        bytes.clear();
        for (int32_t i = 0; i < samples / channels; ++i)
            for (int32_t ch = 0; ch < channels; ++ch) {
                // High byte first, channels interleaved: a left sample of 0x1234 and a right one
                // of -2 become 12 34 FF FE.
                bytes.push_back(static_cast<uint8_t>(pcm[ch][i] >> 8));
                bytes.push_back(static_cast<uint8_t>(pcm[ch][i]));
            }
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return false;
    }
}

// The audio stage around a coder: the job's PCM in, the stream file out, and
// what is said when either fails. code(input, file) is false when it fails.
template <typename Code>
bool runAudioStage(const char* format, Code code) {
    const EncodingRun& run = encodingRun();
    auto input = std::unique_ptr<AudioInput>(new (std::nothrow) AudioInput());
    if (!input) {
        postMessage("Could not allocate memory for audio buffers.");
        return false;
    }
    std::unique_ptr<std::FILE, CodecDeleter> out(std::fopen(run.audioStreamFileName, "wb"));
    if (!out) {
        postMessage("Could not open file %s: %s", run.audioStreamFileName,
                    systemReason(errno).c_str());
        return false;
    }
    if (!StartAudioInput(*input)) return false;
    const bool coded = code(*input, out.get());
    // release() keeps the deleter from closing the file a second time. The result counts because
    // buffered bytes may only reach the disk here, and the file is closed even when coding failed.
    const bool closed = std::fclose(out.release()) == 0;
    if (coded && closed) return true;
    if (!cancelRequested())
        postMessage("Could not write the %s sound to %s: %s", format, run.audioStreamFileName,
                    systemReason(errno).c_str());
    return false;
}

}  // namespace

bool encodeAc3Audio() {
    const EncodingRun& run = encodingRun();
    Ac3Coder coder;
    // Opened before the stage starts, so a sample rate the encoder refuses leaves the stream file
    // untouched.
    if (!openCoder(coder, run.sampleRate, run.stereo ? 2 : 1)) {
        postMessage("The AC-3 encoder cannot code %d Hz sound.", run.sampleRate);
        return false;
    }
    return runAudioStage("AC-3", [&coder](AudioInput& input, std::FILE* out) {
        coder.out = out;
        return codeAll(coder, input);
    });
}

bool encodeLpcmAudio() {
    const int32_t channels = encodingRun().stereo ? 2 : 1;
    return runAudioStage("LPCM", [channels](AudioInput& input, std::FILE* out) {
        return writeLpcm(input, out, channels);
    });
}

}  // namespace morvane
