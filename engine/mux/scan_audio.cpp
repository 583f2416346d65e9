/*
 * Splits an audio elementary stream into access units and writes a record of length and
 * presentation time for each to a temporary file, while the caller's AudioStreamInfo collects
 * header fields and frame counts. ScanAudioStream resets that info and hands it to an
 * AudioScanner, whose run picks the LPCM, MPEG or AC-3 path and takes the stream length from
 * endPosition_. Each path fills in the format fields before it asks audioFrameTime for a time, as
 * that call is given them. Failure and cancellation both come back as false, and ScanAudioStream
 * then deletes the units file.
 */
#include <cmath>
#include <cstdio>

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/bit_reader.h"
#include "mux/stream_scan.h"
#include "mux/stream_units.h"

namespace morvane {
namespace {

// Serves one scan: written_, endPosition_ and the counters in info_ are not reset by run, and
// info_ refers to the caller's object, which must outlive the scanner.
class AudioScanner {
public:
    AudioScanner(AudioStreamInfo& info, double firstPts, double fileSize)
        : info_(info), firstPts_(firstPts), fileSize_(fileSize) {}

    bool run(const char* audioFile, const char* unitsFile, uint32_t& unitCount);

private:
    bool scanMpeg();
    bool scanAc3(const char* audioFile);
    bool scanLpcm();
    bool readMpegHeader();
    uint32_t mpegFrameLength(uint32_t padding) const;
    bool markerOk(uint32_t bit);
    bool writeUnit(uint32_t length, double pts);
    void reportProgress();

    AudioStreamInfo& info_;
    double firstPts_, fileSize_;
    BitReader r_;
    FILE* units_ = nullptr;
    const char* unitsName_ = "";
    const char* audioFile_ = "";
    uint32_t firstLength_ = 0;
    // Byte offset behind the last frame that could be skipped whole; becomes the stream length.
    double endPosition_ = 0;
    uint32_t written_ = 0;
    int lastPercent_ = -1;
};

// Applied to the ID bit of each MPEG frame header. A 0 there stops the scan with an error, unlike
// a missing sync word, which just ends the stream.
bool AudioScanner::markerOk(uint32_t bit) {
    if (bit == 1) return true;
    postMessage("Error in MPEG stream at offset (bits) %.0f: supposed marker bit not found.",
                r_.bitsConsumed());
    return false;
}

bool AudioScanner::writeUnit(uint32_t length, double pts) {
    AudioUnit u;
    u.length = length;
    u.pts = toTimecode(pts, encodingRun().params.muxType >= 2);
    if (!writeAudioUnit(units_, u)) {
        postMessage("Error writing to temporary audio units file %s.", unitsName_);
        return false;
    }
    ++written_;
    return true;
}

void AudioScanner::reportProgress() {
    int percent = fileSize_ > 0 ? static_cast<int>(r_.bytePosition() / fileSize_ * 100) : 0;
    // Only a changed whole percentage is reported, so the frame loops can call this for each
    // frame.
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    char status[128];
    std::snprintf(status, sizeof status, "Scanning audio stream: %d%% - byte offset %.0f of %.0f.",
                  percent, r_.bytePosition(), fileSize_);
    // The namespace is needed: the plain name would find this member function.
    morvane::reportProgress(status, percent);
}

// Whole bytes of a frame from kbit/s over kHz. Layer II (code 2) at 224 and 44.1 gives 731.4, so
// 731 bytes, or 732 padded. Layer I (code 3) counts 4-byte slots: 384 at 44.1 gives 104 slots, so
// 416 bytes, or 420 padded.
uint32_t AudioScanner::mpegFrameLength(uint32_t padding) const {
    double ratio = mpegAudioBitRate(info_.layer, info_.bitrateIndex) /
                   mpegAudioFrequencyKhz(info_.samplingFrequency);
    if (info_.layer == 3) return 4 * (static_cast<uint32_t>(std::trunc(ratio * 12)) + padding);
    return static_cast<uint32_t>(std::trunc(ratio * 144)) + padding;
}

// Reads the first frame header after its 12 sync bits.
bool AudioScanner::readMpegHeader() {
    uint32_t id, padding, privateBit;
    AudioStreamInfo& a = info_;
    if (!r_.readBit(id) || !markerOk(id)) return false;
    ++a.syncWords;
    // With the sync and ID bits these fields complete the 4-byte header, which is why scanMpeg
    // skips length - 4 bytes to reach the next frame.
    if (!r_.readBits(2, a.layer) || !r_.readBits(1, a.protectionBit) ||
        !r_.readBits(4, a.bitrateIndex) || !r_.readBits(2, a.samplingFrequency) ||
        !r_.readBit(padding) || !r_.readBit(privateBit) || !r_.readBits(2, a.mode) ||
        !r_.readBits(2, a.modeExtension) || !r_.readBit(a.copyright) ||
        !r_.readBit(a.originalCopy) || !r_.readBits(2, a.emphasis)) {
        postMessage("Unable to read from file %s.", audioFile_);
        return false;
    }
    // Frame lengths need a layer with a frame-length factor, a known bit rate
    // and a known sampling frequency.
    if ((a.layer != 2 && a.layer != 3) || a.bitrateIndex == 0 || a.bitrateIndex == 15 ||
        a.samplingFrequency == 3) {
        postMessage(
            "Unsupported MPEG audio stream: only Layer I and II with a fixed bit rate "
            "and a standard sampling frequency can be multiplexed.");
        return false;
    }
    // Both lengths are fixed here for the whole stream; later frames contribute only their padding
    // bit.
    a.frameLengthUnpadded = mpegFrameLength(0);
    a.frameLengthPadded = mpegFrameLength(1);
    ++(padding ? a.framesPadded : a.framesUnpadded);
    firstLength_ = padding ? a.frameLengthPadded : a.frameLengthUnpadded;
    return writeUnit(firstLength_, firstPts_);
}

bool AudioScanner::scanMpeg() {
    if (!readMpegHeader()) return false;
    uint32_t length = firstLength_;
    // Starts at 1 because readMpegHeader wrote frame 0. Each time comes from the frame index, not
    // from adding to the previous time.
    for (uint32_t i = 1;; ++i) {
        if (cancelRequested()) return false;
        reportProgress();
        uint32_t sync, id, skip, padding, rest;
        // A failed skip or a missing sync word ends the stream normally, so trailing data that is
        // not a frame stays outside endPosition_.
        if (!r_.skipBytes(length - 4.0)) break;
        endPosition_ = r_.bytePosition();
        if (!r_.readBits(12, sync) || sync != 0xFFF) break;
        if (!r_.readBit(id) || !markerOk(id)) return false;
        ++info_.syncWords;
        // The nine bits are layer, protection, bit rate and sampling frequency, taken as unchanged
        // since the first frame.
        if (!r_.readBits(9, skip) || !r_.readBit(padding)) break;
        length = padding ? info_.frameLengthPadded : info_.frameLengthUnpadded;
        ++(padding ? info_.framesPadded : info_.framesUnpadded);
        if (!writeUnit(length, audioFrameTime(info_, i) + firstPts_)) return false;
        if (!r_.readBits(9, rest)) break;
    }
    return true;
}

bool AudioScanner::scanAc3(const char* audioFile) {
    // Goes back to byte 0: run has already read 12 bits, so a sync word at the very start would be
    // missed.
    r_.close();
    if (!r_.open(audioFile)) return false;
    uint32_t crc, fscod, frmsizecod;
    if (!r_.seekSync(0x0B77, 16)) {
        postMessage("Only MPEG and AC3 audio stream formats are supported.");
        return false;
    }
    ++info_.syncWords;
    info_.layer = 0;
    if (!r_.readBits(16, crc) || !r_.readBits(2, fscod) || !r_.readBits(6, frmsizecod) ||
        ac3FrameBytes(fscod, frmsizecod) == 0) {
        postMessage("Only MPEG and AC3 audio stream formats are supported.");
        return false;
    }
    info_.samplingFrequency = fscod;
    info_.bitrateIndex = ac3BitRate(frmsizecod);
    uint32_t length = ac3FrameBytes(fscod, frmsizecod);
    info_.frameLengthUnpadded = length;
    ++info_.framesUnpadded;
    if (!writeUnit(length, firstPts_)) return false;
    for (uint32_t i = 1;; ++i) {
        if (cancelRequested()) return false;
        reportProgress();
        // Sync word, CRC and the size code byte are the 5 bytes already read.
        if (!r_.skipBytes(length - 5.0)) break;
        endPosition_ = r_.bytePosition();
        if (!r_.seekSync(0x0B77, 16)) break;
        ++info_.syncWords;
        if (!r_.readBits(16, crc) || !r_.readBits(8, frmsizecod)) break;
        // The mask drops the two sampling frequency bits; the first frame's fscod applies
        // throughout.
        length = ac3FrameBytes(fscod, frmsizecod & 0x3F);
        if (length == 0) break;  // not a frame header after all: end of the usable stream
        ++info_.framesUnpadded;
        if (!writeUnit(length, audioFrameTime(info_, i) + firstPts_)) return false;
    }
    return true;
}

// LPCM has no headers: units of 80 sample groups of the run's channels.
bool AudioScanner::scanLpcm() {
    const uint32_t channels = encodingRun().stereo ? 2 : 1;
    const uint32_t length = kLpcmSamplesPerUnit * channels * 2;
    info_.layer = kLpcmLayer;
    info_.mode = channels;
    info_.bitrateIndex = 48 * 16 * channels;
    info_.frameLengthUnpadded = length;
    // The data is not read: the unit count comes from the file size alone. A stereo unit of 80
    // groups is 320 bytes, so a 1000-byte file gives 3 units and its last 40 bytes are left out of
    // the stream length.
    const auto units = static_cast<uint32_t>(fileSize_ / length);
    for (uint32_t i = 0; i < units; ++i) {
        if (cancelRequested()) return false;
        if (!writeUnit(length, audioFrameTime(info_, i) + firstPts_)) return false;
        ++info_.framesUnpadded;
    }
    info_.syncWords = units;
    endPosition_ = double(units) * length;
    return true;
}

bool AudioScanner::run(const char* audioFile, const char* unitsFile, uint32_t& unitCount) {
    unitsName_ = unitsFile;
    audioFile_ = audioFile;
    postDiagnostic(" ");
    postDiagnostic("  Scanning audio stream for access units information");
    units_ = std::fopen(unitsFile, "wb");
    if (!units_) {
        postMessage("Unable to create temporary audio units file %s.", unitsFile);
        return false;
    }
    uint32_t sync = 0;
    bool ok = false;
    if (encodingRun().params.lpcmAudio)
        ok = scanLpcm();
    else if (r_.open(audioFile) && r_.readBits(12, sync))
        ok = sync == 0xFFF ? scanMpeg() : scanAc3(audioFile);
    r_.close();
    // Buffered records may reach the disk only at fclose, so its result counts too. After an
    // earlier failure no second message is posted.
    if (std::fclose(units_) != 0 && ok) {
        postMessage("Error writing to temporary audio units file %s.", unitsFile);
        ok = false;
    }
    units_ = nullptr;
    if (!ok) return false;
    postDiagnostic("  Found %d audio frame headers.", static_cast<int>(info_.syncWords));
    info_.streamLength = endPosition_;
    unitCount = written_;
    return true;
}

}  // namespace

bool ScanAudioStream(const char* audioFile, const char* unitsFile, AudioStreamInfo& info,
                     double firstVideoPts, uint32_t& unitCount, double audioFileSize) {
    info = AudioStreamInfo{};
    unitCount = 0;
    // Audio unit 0 is stamped with firstVideoPts, so that time must be known before the audio
    // scan.
    AudioScanner scanner(info, firstVideoPts, audioFileSize);
    if (!scanner.run(audioFile, unitsFile, unitCount)) {
        std::remove(unitsFile);
        return false;
    }
    reportAudioStream(info);
    return true;
}

}  // namespace morvane
