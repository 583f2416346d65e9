/*
 * Writes the MPEG-1/MPEG-2 headers above slice level into the shared encoder's bit writer, taking
 * stream-wide values from the run's settings and per-picture values from the encoder's picture
 * state. Start codes align the writer first, so a header may follow data that ends in mid-byte. In
 * maximum-rate mode, putSequenceHeaders logs where each bit rate field will lie, and
 * maximumRatePass later reopens the finished stream and overwrites those fields in place. The
 * logged offset, the field order in putSequenceHeader and the three bytes patched afterwards
 * depend on one another and must change together.
 */
#include "video/headers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "base/frame_timing.h"
#include "base/progress.h"
#include "base/run_context.h"
#include "video/encoder_state.h"
#include "video/vlc_tables.h"

namespace morvane {
namespace {

constexpr uint32_t kSequenceHeaderCode = 0x1B3;
constexpr uint32_t kExtensionStartCode = 0x1B5;
constexpr uint32_t kSequenceEndCode = 0x1B7;
constexpr uint32_t kGopStartCode = 0x1B8;
constexpr uint32_t kPictureStartCode = 0x100;

BitstreamWriter& out() { return videoEncoder().writer; }
const SettingsRecord& params() { return encodingRun().params; }

// MPEG decoders look for start codes on byte boundaries, hence the alignment before the 32 bits.
void startCode(uint32_t code) {
    alignBits(out());
    putbits(out(), code, 32);
}

// The matrix is held in raster order but transmitted in zigzag order, so the scan table supplies
// the index for each of the 64 bytes.
void putMatrix(const uint8_t matrix[64]) {
    for (int i = 0; i < 64; ++i) putbits(out(), matrix[kZigzagScan[i]], 8);
}

// Appends the byte offset of the coming header's bit_rate_value.
bool recordBitRateOffset() {
    VideoEncoder& e = videoEncoder();
    if (e.rateMode != RateMode::kMaximumRateFile) return true;
    // The fixed 8 covers what precedes bit_rate_value: 4 bytes of start code, 3 of picture size
    // and 1 of aspect and frame rate codes. A header starting at byte 1000 therefore logs 1008.
    // The writer must already be aligned, or the start code's own padding would shift the field.
    const uint32_t offset = static_cast<uint32_t>(std::floor(bitcount(e.writer) / 8)) + 8;
    // Least significant byte first, the order in which maximumRatePass reassembles it.
    const uint8_t bytes[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                              static_cast<uint8_t>(offset >> 16),
                              static_cast<uint8_t>(offset >> 24)};
    if (std::fwrite(bytes, 1, 4, e.maxRateFile) != 4) {
        postMessage("Unable to write to temporary max bitrate file.");
        return false;
    }
    return true;
}

// write() may accept only part of the data, so the loop goes on from where it stopped. A return of
// zero counts as failure too, which keeps the loop from spinning.
bool writeFully(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

uint32_t bitRateValue() {
    const SettingsRecord& p = params();
    // Rounded up so that the stated rate is not below the real one: 4,000,100 bit/s gives 10,001
    // units.
    if (p.constantBitRate) return static_cast<uint32_t>(std::ceil(p.bitRate / 400.0));
    // All 18 bits set is how MPEG-1 marks a variable bit rate.
    if (!isMpeg2(p)) return 0x3FFFF;
    return static_cast<uint32_t>(std::ceil(p.maxBitRate / 400.0));
}

uint32_t timeCode(int32_t n) {
    const SettingsRecord& p = params();
    // Film with pulldown counts the frames shown, two fields each.
    if (p.pulldown) n = static_cast<int32_t>(pulldownFieldsBefore(n) / 2);
    n += p.timeCodeOffset;
    // Non-drop counting: 29.97 rounds to 30 pictures per second. Picture 109,805 is then 3,660 s
    // and 5 pictures, giving 01:01:00:05.
    const int32_t perSecond = static_cast<int32_t>(p.frameRate + 0.5);
    const int32_t pictures = n % perSecond;
    const int32_t s = n / perSecond;
    const uint32_t seconds = s % 60, minutes = (s / 60) % 60, hours = (s / 3600) % 24;
    // Bit 12 is the marker bit the standard requires. Hours stay below 24 and end at bit 23, so
    // the drop-frame flag in bit 24 remains 0.
    return (hours << 19) | (minutes << 13) | (1u << 12) | (seconds << 6) |
           static_cast<uint32_t>(pictures);
}

void putSequenceHeader() {
    const SettingsRecord& p = params();
    const VideoEncoder& e = videoEncoder();
    startCode(kSequenceHeaderCode);
    // Only the low 12 bits fit here; the sequence extension carries the next two. A width of 4100
    // is sent as 4 here and 1 there. Bit rate and buffer size are split likewise, at 18 and 10
    // bits.
    putbits(out(), e.horizontal_size & 0xFFF, 12);
    putbits(out(), e.vertical_size & 0xFFF, 12);
    putbits(out(), p.aspectRatioCode, 4);
    putbits(out(), p.frameRateCode, 4);
    putbits(out(), bitRateValue() & 0x3FFFF, 18);
    // Marker bit, which helps prevent a false start code from forming in the header.
    putbit(out(), 1);
    putbits(out(), p.vbvBufferSize & 0x3FF, 10);
    putbit(out(), p.constrainedParameters);
    putbit(out(), e.load_iquant);
    // A matrix follows its flag only when the flag is 1; otherwise the decoder uses its default
    // matrix.
    if (e.load_iquant) putMatrix(e.intra_q);
    putbit(out(), e.load_niquant);
    if (e.load_niquant) putMatrix(e.inter_q);
}

void putSequenceExtension() {
    const SettingsRecord& p = params();
    const VideoEncoder& e = videoEncoder();
    startCode(kExtensionStartCode);
    putbits(out(), 1, 4);
    putbits(out(), (p.profile << 4) | p.level, 8);
    putbit(out(), p.progressiveSequence);
    putbits(out(), p.chromaFormat, 2);
    putbits(out(), e.horizontal_size >> 12, 2);
    putbits(out(), e.vertical_size >> 12, 2);
    putbits(out(), (bitRateValue() >> 18) & 0xFFF, 12);
    putbit(out(), 1);
    putbits(out(), (p.vbvBufferSize >> 10) & 0xFF, 8);
    putbit(out(), 0);  // low_delay
    // Zero frame rate extensions leave frameRateCode alone to define the rate.
    putbits(out(), 0, 2);
    putbits(out(), 0, 5);
}

void putSequenceDisplayExtension() {
    const SettingsRecord& p = params();
    startCode(kExtensionStartCode);
    putbits(out(), 2, 4);
    putbits(out(), p.videoFormat, 3);
    // This flag announces the three colour description bytes that follow.
    putbit(out(), 1);
    putbits(out(), p.colourPrimaries, 8);
    putbits(out(), p.transferCharacteristics, 8);
    putbits(out(), p.matrixCoefficients, 8);
    putbits(out(), p.displayHorizontalSize, 14);
    putbit(out(), 1);
    putbits(out(), p.displayVerticalSize, 14);
}

bool putSequenceHeaders() {
    // Alignment has to come before the offset is taken. If recording fails, no header bits have
    // been written beyond that padding.
    alignBits(out());
    if (!recordBitRateOffset()) return false;
    putSequenceHeader();
    if (isMpeg2(params())) {
        putSequenceExtension();
        if (params().writeDisplayExtension) putSequenceDisplayExtension();
    }
    return true;
}

void putGopHeader(int32_t firstPicture, bool closedGop) {
    startCode(kGopStartCode);
    putbits(out(), timeCode(firstPicture), 25);
    putbit(out(), closedGop ? 1 : 0);
    putbit(out(), 0);  // broken_link
}

void putPictureHeader() {
    const SettingsRecord& p = params();
    const VideoEncoder& e = videoEncoder();
    const PictureState& pic = e.picture;
    startCode(kPictureStartCode);
    putbits(out(), pic.temp_ref & 0x3FF, 10);
    putbits(out(), pic.pict_type, 3);
    // 0xFFFF tells the decoder that no delay is given, and this setting wins over constant bit
    // rate.
    const uint32_t vbvDelay = p.vbvDelayUnknown   ? 0xFFFF
                              : p.constantBitRate ? static_cast<uint32_t>(pic.vbv_delay)
                                                  : 0;
    putbits(out(), vbvDelay, 16);
    if (pic.pict_type == 2 || pic.pict_type == 3) {
        putbit(out(), 0);
        // MPEG-2 requires 7 here because the real codes travel in the picture coding extension;
        // MPEG-1 has only this field.
        putbits(out(), e.mpeg1 ? pic.forw_hor_f_code : 7, 3);
    }
    if (pic.pict_type == 3) {
        putbit(out(), 0);
        putbits(out(), e.mpeg1 ? pic.back_hor_f_code : 7, 3);
    }
    putbit(out(), 0);  // extra_bit_picture
}

void putPictureCodingExtension() {
    const SettingsRecord& p = params();
    const PictureState& pic = videoEncoder().picture;
    startCode(kExtensionStartCode);
    putbits(out(), 8, 4);
    putbits(out(), pic.forw_hor_f_code, 4);
    putbits(out(), pic.forw_vert_f_code, 4);
    putbits(out(), pic.back_hor_f_code, 4);
    putbits(out(), pic.back_vert_f_code, 4);
    putbits(out(), p.intraDcPrecision, 2);
    putbits(out(), 3, 2);  // frame picture
    putbit(out(), pic.topfirst);
    putbit(out(), pic.frame_pred_dct);
    putbit(out(), 0);  // concealment_motion_vectors
    putbit(out(), pic.q_scale_type);
    putbit(out(), pic.intravlc);
    putbit(out(), pic.altscan);
    putbit(out(), pic.repeatfirst);
    // The standard wants chroma_420_type equal to progressive_frame for 4:2:0 and zero for other
    // formats.
    putbit(out(), p.chromaFormat == 1 ? pic.prog_frame : 0);
    putbit(out(), pic.prog_frame);
    putbit(out(), 0);  // composite_display_flag
}

void putSequenceEnd() { startCode(kSequenceEndCode); }

int32_t maximumRatePass(double maxBitsPerSecond) {
    VideoEncoder& e = videoEncoder();
    const int fd = ::open(encodingRun().videoStreamFileName, O_RDWR | O_CLOEXEC);
    if (fd < 0) return 1;
    // Flushing is also what C requires before a stream that was being written may be read.
    if (!e.maxRateFile || std::fflush(e.maxRateFile) != 0 ||
        std::fseek(e.maxRateFile, 0, SEEK_END) != 0) {
        ::close(fd);
        return 1;
    }
    const long size = std::ftell(e.maxRateFile);
    std::rewind(e.maxRateFile);
    const long count = size / 4;
    const uint32_t m = static_cast<uint32_t>(std::ceil(maxBitsPerSecond / 400.0));
    const int32_t vbv = params().vbvBufferSize;
    // These 24 bits are the 18-bit rate, the marker and the top 5 bits of the 10-bit buffer size,
    // which share the last byte and so must be rebuilt. For 8,000,000 bit/s and a buffer size of
    // 112, m is 20,000 and the bytes are 0x13, 0x88, 0x23.
    const uint8_t field[3] = {static_cast<uint8_t>(m >> 10), static_cast<uint8_t>(m >> 2),
                              static_cast<uint8_t>((m << 6) | 0x20 | ((vbv >> 5) & 0x1F))};
    int32_t result = 0;
    // An empty log skips the loop, and its division by count, and reports success. A failure stops
    // the pass but leaves the headers already patched.
    for (long i = 1; i <= count && result == 0; ++i) {
        reportProgress("Writing maximum bit rate", static_cast<int32_t>(100 * i / count));
        uint8_t b[4];
        if (std::fread(b, 1, 4, e.maxRateFile) != 4) {
            result = 1;
            break;
        }
        const uint32_t offset =
            b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        if (::lseek(fd, offset, SEEK_SET) < 0) {
            postMessage("Unable to seek in video stream, offset = %u.", offset);
            result = 1;
        } else if (!writeFully(fd, field, 3)) {
            result = 1;
        }
    }
    // Write errors may surface only at close, so its result counts.
    if (::close(fd) != 0) result = 1;
    return result;
}

}  // namespace morvane
