/*
 * Opens an AVI file, builds a text report about its video and audio streams, and draws single
 * frames into a window. open() drops the previous file, describes the video, which also sets up
 * the frame source, then the audio, and finally shows frame 0. showFrame() relies on the stream,
 * frame source and flag that describeVideo() left behind, and does nothing without them.
 */
#include "play/picture_info.h"
#include "play/avi_info_reader.h"

#include <algorithm>
#include <vector>

#include "AVILib/MyError.h"
#include "AVILib/dib_convert.h"
#include "AVILib/preview_x11.h"
#include "play/avi_stream_name.h"

namespace morvane {
namespace {

// Whole seconds of length frames at rate / scale frames per second; 0 for a
// header without a rate.
int32_t wholeSeconds(const AVIStreamInfo& info) {
    if (info.dwRate == 0 || info.dwScale == 0) return 0;
    // 250 frames at 30000 / 1001 last 8.34 s and give 8.
    const double seconds = double(info.dwLength) / (double(info.dwRate) / info.dwScale);
    // Capped first, because converting a double beyond the int32_t range is undefined.
    return int32_t(std::min(seconds, double(INT32_MAX)));
}

double frameRate(const AVIStreamInfo& info) {
    return info.dwScale == 0 ? 0.0 : double(info.dwRate) / info.dwScale;
}

// A zero or control byte would end or break the report's line: shown as a space.
char printable(uint32_t fcc, int byte) {
    // Byte 0 is the lowest byte of the code and its first character.
    const auto c = uint8_t(fcc >> (8 * byte));
    return c < 0x20 ? ' ' : char(c);
}

// The format's average bytes per second; when a writer left them 0, the
// stream's bytes over its duration (chunks, or bytes in samples, at rate / scale).
double audioBytesPerSecond(const AVIReadStream& stream, const WaveFormat& wf) {
    if (wf.nAvgBytesPerSec) return wf.nAvgBytesPerSec;
    const AVIStreamHeader& h = stream.header();
    if (h.dwRate == 0 || h.dwScale == 0) return 0;
    // A sample size of 0 means chunks of varying size, so each index entry counts as one unit.
    // With 1764000 bytes, sample size 4 and rate 44100 / 1 there are 441000 units, 10 s, hence
    // 176400 bytes per second.
    const double units = h.dwSampleSize ? double(stream.totalBytes()) / h.dwSampleSize
                                        : double(stream.index().size());
    const double seconds = units * h.dwScale / h.dwRate;
    return seconds > 0 ? double(stream.totalBytes()) / seconds : 0;
}

}  // namespace

AviInfoReader::AviInfoReader() = default;
AviInfoReader::~AviInfoReader() = default;

void AviInfoReader::close() {
    // The frame source was opened on a stream of file_, so it goes first and the file last. text_
    // is left alone, so the report stays readable after closing.
    frames_.reset();
    video_ = audio_ = nullptr;
    file_.reset();
    width_ = height_ = totalFrames_ = totalSeconds_ = 0;
    framesAvailable_ = false;
}

bool AviInfoReader::open(const char* path) {
    close();
    if (!path || !*path) return false;
    // A MyError from opening becomes a false result; file_ is still empty then, and the report
    // text has not been touched.
    try {
        file_ = AVIReadHandler::create(path);
    } catch (const MyError&) {
        return false;
    }
    text_.clear();
    text_.append("File Type:AVI\r\n\r\nVideo Info:\r\n");
    video_ = file_->getStream(makeFourcc("vids"), 0);
    describeVideo();
    text_.append("Audio Info:\r\n");
    // An unreadable audio format fails the whole open only when there is no video either. With
    // video the file stays open, but this path returns before frame 0 is drawn. A missing audio
    // stream counts as success.
    if (!describeAudio()) {
        const bool hasVideo = video_ != nullptr;
        if (!hasVideo) close();
        return hasVideo;
    }
    showFrame(0);
    return true;
}

void AviInfoReader::describeVideo() {
    if (!video_) {
        text_.append("\tNo Video\r\n\r\n");
        return;
    }
    const AVIStreamInfo info = video_->info();
    const uint32_t handler = info.fccHandler;
    text_.append("\tStream Name:%s\r\n", aviStreamName(file_->file(), makeFourcc("vids")).c_str());
    text_.append("\tfccHandler:%c%c%c%c\r\n", printable(handler, 0), printable(handler, 1),
                 printable(handler, 2), printable(handler, 3));
    width_ = info.rcFrame[2];
    height_ = info.rcFrame[3];
    // A header without a usable frame rectangle falls back to the size streamPictureSize finds for
    // the stream.
    if (width_ <= 0 || height_ <= 0) streamPictureSize(*video_, &width_, &height_);
    text_.append("\tWidth:%d\r\n\tHeight:%d\r\n", width_, height_);
    text_.append("\tFrame Rate:%.3f\r\n", frameRate(info));
    // The unsigned length is capped so that it cannot turn negative in an int32_t.
    totalFrames_ = int32_t(std::min<uint32_t>(info.dwLength, INT32_MAX));
    text_.append("\tTotal Frame:%d\r\n", totalFrames_);
    totalSeconds_ = wholeSeconds(info);
    // 3725 seconds print as 1:02:05.
    text_.append("\tTotal Time:%d:%02d:%02d\r\n", totalSeconds_ / 3600, totalSeconds_ / 60 % 60,
                 totalSeconds_ % 60);
    // Without a frame source the report only lacks the colour depth and picture facts; the open
    // itself still succeeds.
    if (openFrameGetter()) {
        framesAvailable_ = true;
        if (const PackedBitmap* first = frames_->getFrame(0)) {
            text_.append("\tColor Depth:%d\r\n", first->header.biBitCount);
            PictureFacts facts;
            facts.interlaced = frames_->interlaced(&facts.topFieldFirst);
            describePictureFacts(text_, facts);
        }
    }
    text_.append("\r\n");
}

bool AviInfoReader::openFrameGetter() {
    frames_ = openDibFrameGetter(*video_);
    // Must be set before the fallback below, since afterwards frames_ no longer tells which of the
    // two sources was opened. showFrame() picks the scaling by it.
    decodedFrames_ = !frames_;
    if (!frames_) frames_ = openDecoderFrameGetter(*video_);
    return frames_ != nullptr;
}

bool AviInfoReader::describeAudio() {
    audio_ = file_->getStream(makeFourcc("auds"), 0);
    if (!audio_) {
        text_.append("\tNo Audio\r\n");
        return true;
    }
    WaveFormat wf{};
    // The format block comes from the file and may not parse; open() decides what that means for
    // the file as a whole.
    if (!WaveFormat::parse(audio_->format().data(), audio_->format().size(), &wf)) {
        text_.append("\tCannot get audio info\r\n");
        return false;
    }
    if (wf.wFormatTag == kWaveFormatPcm)
        text_.append("\tAudio Format:PCM\r\n");
    else if (wf.wFormatTag == kWaveFormatMp3)
        text_.append("\tAudio Format:Mpeg Layer 3\r\n");
    else
        text_.append("\tAudio Format Handle:%d\r\n", wf.wFormatTag);
    text_.append("\tSample Rate:%.3fKHz\r\n", wf.nSamplesPerSec * 0.001);
    // Bytes per second to kbit/s: 176400 gives 1411.2.
    text_.append(kBitRateLine, audioBytesPerSecond(*audio_, wf) * 8 * 0.001);
    text_.append("\tChannel:%d\r\n\r\n", wf.nChannels);
    return true;
}

void AviInfoReader::showFrame(int32_t n) {
    int32_t width = 0, height = 0;
    // framesAvailable_ is set only when there is a video stream, and it is tested first, so video_
    // is not null when it is dereferenced at the end of the condition.
    if (!framesAvailable_ || !frames_ || !windowIsViewable(frameWindow_) ||
        !streamPictureSize(*video_, &width, &height))
        return;
    const PackedBitmap* bitmap = frames_->getFrame(n);
    if (!bitmap) return;
    // Four bytes per pixel; the size is computed in size_t so that large pictures do not overflow
    // 32-bit arithmetic.
    std::vector<uint8_t> frame(size_t(width) * 4 * size_t(height));
    convertDibToFrame(*bitmap, frame.data(), width, height);
    // Drawing starts at the last row in memory and steps backwards: with 3 rows of 40 bytes the
    // offsets are 80, 40 and 0.
    const ptrdiff_t stride = ptrdiff_t(width) * 4;
    // Decoded pictures are scaled in the 4:2:0 form they were coded in; stored DIBs as they are.
    drawFrame(frameWindow_, {frame.data() + stride * (height - 1), -stride, width, height},
              decodedFrames_ ? FrameScaling::kSmoothAsVideo : FrameScaling::kSmooth);
}

}  // namespace morvane
