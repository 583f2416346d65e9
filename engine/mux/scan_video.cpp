/*
 * Splits an MPEG video elementary stream into access units and writes a record for each frame or
 * field pair with its length, decoding and presentation times and header flags. ScanVideoStream
 * first runs preScan, which copies the sequence header and detects pulldown, then builds a
 * VideoScanner, whose constructor needs that result. The loop in run passes start codes to
 * onStartCode; a unit stays open in unit_ until the next unit's start, a sequence end code or the
 * end of the data closes it. Once the last unit is closed, finish turns the totals into averages
 * and rates.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/bit_reader.h"
#include "mux/stream_scan.h"
#include "mux/stream_units.h"

namespace morvane {
namespace {

// Start value of firstPts_, above the time of a first picture so that std::min replaces it; run
// reports 0 if it is still there.
constexpr double kNoPts = 8589934590.0;

// Leaves the reader just past the 4-byte start code, so callers subtract 4 from the position to
// get where it began.
bool nextStartCode(BitReader& r, uint32_t& code) {
    return r.seekSync(0x000001, 24) && r.readBits(8, code);
}

// Examines the pictures of the first GOP for repeat_first_field; returns the
// detected pulldown (0 none, 1 "2:3", 2 "3:2").
uint32_t detectPulldown(BitReader& r) {
    bool seen = false, onFirst = false;
    uint32_t code;
    // Entered just past the first GOP start code, so the next sequence or GOP header ends the
    // examination.
    while (nextStartCode(r, code) && code != 0xB3 && code != 0xB8) {
        if (code != 0x00) continue;
        uint32_t tref, id, skip, structure, flags;
        // Extension id 8 is the picture coding extension. Anything else, or a field picture
        // (structure other than 3), stops the loop and the result rests on the pictures seen so
        // far.
        if (!r.readBits(10, tref) || !r.seekSync(0x000001B5, 32) || !r.readBits(4, id) || id != 8)
            break;
        if (!r.readBits(18, skip) || !r.readBits(2, structure) || structure != 3) break;
        if (!r.readBits(7, flags)) break;
        // The last of the seven bits is repeat_first_field. If the picture shown first in the GOP
        // (temporal reference 0) has it, the pattern is 3:2, otherwise 2:3.
        if (flags & 1) {
            seen = true;
            onFirst = onFirst || tref == 0;
        }
    }
    return onFirst ? 2 : seen ? 1 : 0;
}

// Copies the sequence header (with its extensions) up to the first GOP and
// detects pulldown for MPEG-2 streams.
bool preScan(const char* path, VideoStreamInfo& info, int32_t pulldownMode) {
    postDiagnostic(pulldownMode == 3
                       ? "  Scanning video stream for a sequence header and pulldown type ..."
                       : "  Scanning video stream for a sequence header ...");
    info.detectedPulldown = 0;
    info.sequenceHeaderLength = 0;
    BitReader r;
    if (!r.open(path)) return false;
    uint32_t window = 0, byte;
    if (!r.readBits(32, window) || window != 0x000001B3) {
        postMessage("Invalid MPEG Video stream header.");
        return false;
    }
    uint32_t stored = 4;
    const uint8_t start[4] = {0, 0, 1, 0xB3};
    std::copy(start, start + 4, info.sequenceHeader);
    bool mpeg2 = false, reachedGop = false;
    while (stored < sizeof info.sequenceHeader && r.readBits(8, byte)) {
        info.sequenceHeader[stored++] = static_cast<uint8_t>(byte);
        // The last four bytes slide through window, so a start code is found at whatever offset it
        // begins.
        window = (window << 8) | byte;
        if (window == 0x000001B5) mpeg2 = true;
        if (window == 0x000001B8) {
            reachedGop = true;
            break;
        }
    }
    // The GOP start code was copied too, so its 4 bytes are taken off. If the buffer fills or the
    // data ends before a GOP, the length stays 0.
    if (reachedGop) info.sequenceHeaderLength = stored - 4;
    if (mpeg2) info.detectedPulldown = detectPulldown(r);
    if (pulldownMode == 3) {
        const char* kinds[3] = {"    no pulldown detected ...", "    2:3 pulldown detected ...",
                                "    3:2 pulldown detected ..."};
        postDiagnostic("%s", kinds[info.detectedPulldown]);
    }
    return true;
}

class VideoScanner {
public:
    VideoScanner(VideoStreamInfo& info, double fileSize) : info_(info), fileSize_(fileSize) {
        const SettingsRecord& s = encodingRun().params;
        // Mode 3 means use the detected pattern, and only for muxType 2 and up. Whatever is left
        // other than 1 or 2 counts as no pulldown.
        pulldown_ = s.pulldownMode;
        if (s.muxType >= 2 && s.pulldownMode == 3)
            pulldown_ = static_cast<int>(info.detectedPulldown);
        if (pulldown_ != 1 && pulldown_ != 2) pulldown_ = 0;
        withExtension_ = s.muxType >= 2;
        scanOffsets_ = s.svcdScanOffsets != 0;
    }

    bool run(const char* videoFile, const char* unitsFile, uint32_t& unitCount, double& firstPts);

private:
    bool readSequenceHeader();
    void setFrameTiming();
    bool onStartCode(uint32_t code, double pos);
    bool onPicture(double pos);
    bool findScanInsertPoint(double unitStart, VideoUnit& unit);
    void stampUnit(VideoUnit& unit, uint32_t tref);
    bool closeUnit(double end);
    void closeRateWindow(double unitStart);
    void finish();
    void reportProgress();

    VideoStreamInfo& info_;
    double fileSize_;
    BitReader r_;
    FILE* units_ = nullptr;
    const char* unitsName_ = "";
    const char* videoFile_ = "";
    int pulldown_ = 0;
    bool withExtension_ = false;
    bool scanOffsets_ = false;
    bool mpeg2_ = false;
    double period_ = 1080000;     // T, 27 MHz ticks per frame: exact for every frame rate code
    uint32_t windowFrames_ = 25;  // F
    // Where the next unit begins if headers precede its picture. The initial values describe the
    // first sequence header at byte 0, which readSequenceHeader consumes without going through
    // onStartCode.
    double pendingStart_ = 0;
    bool pending_ = true, pendingIsSequence_ = true;
    bool sequenceSeen_ = true, gopSeen_ = false;
    bool unitOpen_ = false;
    VideoUnit unit_;
    double unitStart_ = 0;
    double lastUnitEnd_ = 0;
    // Units so far in coded order: n_ over the whole stream, k_ since the last GOP header. Their
    // difference is the index of the GOP's first picture.
    uint32_t n_ = 0, k_ = 0;
    uint32_t firstField_ = 0;  // structure of an unpaired first field
    double windowStart_ = 0, largestWindowBits_ = 0;
    uint32_t windowPictures_ = 0;
    uint32_t written_ = 0;
    double firstPts_ = kNoPts, latestPts_ = 0;
    int lastPercent_ = -1;
};

bool VideoScanner::readSequenceHeader() {
    uint32_t code, v, marker;
    if (!r_.readBits(32, code) || code != 0x000001B3) return false;
    info_.sequenceHeaders = 1;
    if (!r_.readBits(12, info_.horizontalSize) || !r_.readBits(12, info_.verticalSize) ||
        !r_.readBits(4, info_.aspectRatioCode) || !r_.readBits(4, info_.frameRateCode) ||
        !r_.readBits(18, info_.bitRate) || !r_.readBit(marker))
        return false;
    if (marker != 1) {
        postMessage("Error in MPEG stream at offset (bits) %.0f: supposed marker bit not found.",
                    r_.bitsConsumed());
        return false;
    }
    if (!r_.readBits(10, info_.vbvBufferSize) || !r_.readBits(1, v)) return false;
    info_.constrainedParametersFlag = v;
    return true;
}

void VideoScanner::setFrameTiming() {
    double rate = videoFrameRate(info_.frameRateCode);
    if (rate > 0) {
        period_ = videoFrameTicks(info_.frameRateCode);
        // Pictures taken as one second: 29.97 gives 30, but with pulldown only 24 of them are
        // coded. An unknown rate code leaves the defaults, which stand for 25 frames a second.
        windowFrames_ = static_cast<uint32_t>(std::ceil(rate));
        if (windowFrames_ == 30 && pulldown_ != 0) windowFrames_ = 24;
    }
}

void VideoScanner::reportProgress() {
    int percent = fileSize_ > 0 ? static_cast<int>(r_.bytePosition() / fileSize_ * 100) : 0;
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    char status[128];
    std::snprintf(status, sizeof status, "Scanning video stream: %d%% - byte offset %.0f of %.0f.",
                  percent, r_.bytePosition(), fileSize_);
    morvane::reportProgress(status, percent);
}

bool VideoScanner::closeUnit(double end) {
    // Adds rather than assigns, because findScanInsertPoint may already have put the size of the
    // block to be inserted into length.
    unit_.length += static_cast<uint32_t>(end - unitStart_);
    if (unit_.pictureCodingType >= 1 && unit_.pictureCodingType <= 4)
        info_.bytesByType[unit_.pictureCodingType - 1] += unit_.length;
    if (!writeVideoUnit(units_, unit_)) {
        postMessage("Error writing to temporary video units file %s.", unitsName_);
        return false;
    }
    ++written_;
    unitOpen_ = false;
    lastUnitEnd_ = end;
    return true;
}

// Measures consecutive stretches of windowFrames_ + 1 pictures and keeps the largest. Must run
// before the new picture is counted in info_.pictures, since 0 there marks the start of the first
// window. At 25 frames a second the 27th picture closes a window of 26.
void VideoScanner::closeRateWindow(double unitStart) {
    if (info_.pictures == 0) {
        windowStart_ = unitStart;
    } else if (windowPictures_ > windowFrames_) {
        largestWindowBits_ = std::max(largestWindowBits_, (unitStart - windowStart_) * 8);
        windowStart_ = unitStart;
        windowPictures_ = 0;
    }
    ++windowPictures_;
}

// Looks past the picture header for the slice or user data that follows it:
// the 18-byte scan information block goes before the first slice unless the
// picture already carries one.
bool VideoScanner::findScanInsertPoint(double unitStart, VideoUnit& unit) {
    uint32_t code, tag;
    for (;;) {
        if (!nextStartCode(r_, code)) return false;
        double pos = r_.bytePosition() - 4;
        if (code >= 0x01 && code <= 0xAF) {
            // The offset counts from the unit's start, headers included: a unit at 1000 with its
            // first slice at 1164 gets 164.
            unit.scanInsertOffset = static_cast<uint16_t>(pos - unitStart);
            unit.length = kScanBlockBytes;
            return true;
        }
        if (code == 0xB2) {
            if (!r_.readBits(16, tag)) return false;
            // Foreign user data also fixes the insert point, in front of itself. With the tag
            // already there, length stays 0 and nothing is to be inserted.
            if (tag != 0x100E) {
                unit.scanInsertOffset = static_cast<uint16_t>(pos - unitStart);
                unit.length = kScanBlockBytes;
            }
            return true;
        }
    }
}

void VideoScanner::stampUnit(VideoUnit& unit, uint32_t tref) {
    // Whole frame periods in ticks: each time is one exact product, never a sum.
    const double T = period_;
    double dts, pts;
    uint32_t gopOffset = 0;
    if (pulldown_ == 0) {
        // The extra period in pts leaves room for reordering. In a first GOP coded I P B B with
        // temporal references 0 3 1 2, dts is 0, 1, 2, 3 periods and pts 1, 4, 2, 3, so no picture
        // is due before it is decoded.
        dts = n_ * T;
        pts = (n_ + 1.0 + tref - k_) * T;
        gopOffset = static_cast<uint32_t>(T) * tref;
    } else {
        // Under pulldown two pictures last five fields, or 2.5 periods. Mode 2 decodes at 0, 1,
        // 2.5, 3.5, 5 periods; mode 1 moves later even pictures half a period earlier, giving 0,
        // 1, 2, 3.5, 4.5.
        dts = std::floor(n_ / 2) * 2.5 * T + ((n_ & 1) ? T : 0);
        if (pulldown_ == 1 && !(n_ & 1) && n_ != 0) dts -= 0.5 * T;
        // Display index of the picture in the whole stream. Index m is presented at the decoding
        // time of picture m + 1, so a picture with m = n_ - 1 is shown as soon as it is decoded.
        double m = static_cast<double>(tref) - k_ + n_;
        bool odd = std::fmod(m, 2) != 0;
        double oddExtra = odd ? (pulldown_ == 2 ? 1.5 * T : T) : 0;
        // Half periods can fall between ticks, for example 1.5 times 1126125 at 23.976 frames a
        // second, so the time is rounded up to a whole tick.
        pts = std::ceil(std::floor(m / 2) * 2.5 * T + T + oddExtra);
        gopOffset = (tref / 2) * static_cast<uint32_t>(std::trunc(2.5 * T));
        if (tref & 1) gopOffset += static_cast<uint32_t>(std::trunc(pulldown_ == 2 ? 1.5 * T : T));
    }
    // Set only on the first coded picture of a GOP: how long after the GOP's first displayed
    // picture it is shown. At 29.97 without pulldown, temporal reference 2 gives 2 * 900900 =
    // 1801800 ticks.
    if (k_ == 0) unit.gopPresentationOffset = gopOffset;
    unit.dts = toTimecode(dts, withExtension_);
    unit.pts = toTimecode(pts, withExtension_);
    firstPts_ = std::min(firstPts_, pts);
    // Coded order is not display order, so the last picture read need not be the one shown last.
    if (pts > latestPts_) {
        latestPts_ = pts;
        info_.latestPts = unit.pts;
    }
}

bool VideoScanner::onPicture(double pos) {
    uint32_t tref, type, id, skip, structure = 3;
    // A header cut short by the end of the data is no error: no unit is opened, and its bytes fall
    // to the unit still open.
    if (!r_.readBits(10, tref) || !r_.readBits(3, type)) return true;
    if (mpeg2_) {
        if (!r_.seekSync(0x000001B5, 32) || !r_.readBits(4, id) || id != 8) {
            postMessage("Invalid MPEG2 Video stream, no picture coding extension present.");
            return false;
        }
        if (!r_.readBits(18, skip) || !r_.readBits(2, structure)) return true;
        if (structure != 3) {
            // A field of the other parity completes the frame and returns before any unit or
            // counter is touched, so both fields share one record and one time. Two fields of the
            // same parity start separate units.
            if (firstField_ != 0 && structure != firstField_) {
                firstField_ = 0;  // second field of the pair: same unit
                return true;
            }
            firstField_ = structure;
        }
    }
    // Sequence and GOP headers ahead of a picture belong to its unit. With a header at 50000 and
    // the picture at 50150, the previous unit ends at 50000 and headerBytes is 150.
    double unitStart = pending_ ? pendingStart_ : pos;
    closeRateWindow(unitStart);
    if (unitOpen_ && !closeUnit(unitStart)) return false;
    // The old record has to be written before this reset, and the reset has to come before
    // findScanInsertPoint, which stores into the new one.
    unit_ = VideoUnit{};
    unit_.pictureCodingType = static_cast<uint16_t>(type);
    unit_.flags = static_cast<uint16_t>((sequenceSeen_ ? kUnitHasSequenceHeader : 0) |
                                        (gopSeen_ ? kUnitHasGop : 0));
    unit_.headerBytes = static_cast<uint16_t>(pos - unitStart);
    unitStart_ = unitStart;
    unitOpen_ = true;
    if (scanOffsets_ && type == kPictureI && !findScanInsertPoint(unitStart, unit_)) {
        postMessage("Unable to read from file %s.", videoFile_);
        return false;
    }
    stampUnit(unit_, tref);
    ++info_.pictures;
    if (type >= 1 && type <= 4) ++info_.picturesByType[type - 1];
    // The headers are used up; a next picture without headers of its own starts its unit at its
    // own start code.
    pending_ = sequenceSeen_ = gopSeen_ = false;
    ++n_;
    ++k_;
    return true;
}

bool VideoScanner::onStartCode(uint32_t code, double pos) {
    switch (code) {
        case 0xB3:
            ++info_.sequenceHeaders;
            pending_ = pendingIsSequence_ = sequenceSeen_ = true;
            pendingStart_ = pos;
            return true;
        case 0xB5:
            mpeg2_ = true;
            return true;
        case 0xB8:
            ++info_.gops;
            k_ = 0;
            // A GOP header right after a sequence header keeps the earlier start, so the unit
            // begins with the sequence header.
            if (!pending_ || !pendingIsSequence_) {
                pending_ = true;
                pendingIsSequence_ = false;
                pendingStart_ = pos;
            }
            gopSeen_ = true;
            return true;
        case 0xB7:
            ++info_.sequenceEnds;
            // The 4 bytes of the end code are counted in the unit it closes. Without an open unit
            // it is only counted.
            return !unitOpen_ || closeUnit(pos + 4);
        case 0x00:
            return onPicture(pos);
        default:
            return true;
    }
}

void VideoScanner::finish() {
    info_.streamLength = lastUnitEnd_;
    for (int t = 0; t < 4; ++t) {
        // Sums become average bytes per picture type; types that did not occur are skipped to
        // avoid dividing by zero.
        if (info_.picturesByType[t]) info_.bytesByType[t] /= info_.picturesByType[t];
    }
    // A stream shorter than one window is rated from what it has, scaled up.
    if (largestWindowBits_ == 0 && windowPictures_ > 0)
        largestWindowBits_ =
            (lastUnitEnd_ - windowStart_) * 8 * (windowFrames_ + 1.0) / windowPictures_;
    double rate = videoFrameRate(info_.frameRateCode);
    if (rate <= 0 || info_.pictures == 0) return;
    // Treats the largest window as one second and converts to units of 50 bytes a second: 1500000
    // bits give 3750.
    info_.computedMaximumRate = static_cast<uint32_t>(std::ceil(largestWindowBits_ * 0.0025));
    double period = 1 / rate;
    // With pulldown there are fewer coded pictures than displayed frames, so the average uses the
    // film rate.
    if (pulldown_ != 0 && info_.frameRateCode == 4) period = 1 / 23.976;
    if (pulldown_ != 0 && info_.frameRateCode == 5) period = 1.0 / 24;
    // Same units as the maximum, but rounded up in steps of 25: 187500 bytes a second give 3750,
    // and 187600 give 3775.
    info_.computedAverageRate = static_cast<uint32_t>(
        std::ceil(info_.streamLength / info_.pictures / period * 0.0008) * 25);
}

bool VideoScanner::run(const char* videoFile, const char* unitsFile, uint32_t& unitCount,
                       double& firstPts) {
    unitsName_ = unitsFile;
    videoFile_ = videoFile;
    postDiagnostic(" ");
    postDiagnostic("  Scanning video stream for pictures ...");
    units_ = std::fopen(unitsFile, "wb");
    if (!units_) {
        postMessage("Unable to create temporary video units file %s.", unitsFile);
        return false;
    }
    // The sequence header has to be read first, as the frame timing used by each stamp comes from
    // its frame rate code.
    bool ok = r_.open(videoFile) && readSequenceHeader();
    if (ok) setFrameTiming();
    while (ok) {
        if (cancelRequested()) {
            ok = false;
            break;
        }
        reportProgress();
        uint32_t code;
        if (!nextStartCode(r_, code)) break;
        ok = onStartCode(code, r_.bytePosition() - 4);
        if (r_.endOfData()) break;
    }
    // A last picture without a sequence end code still belongs to the stream.
    if (ok && unitOpen_) ok = closeUnit(r_.bytePosition());
    r_.close();
    if (std::fclose(units_) != 0 && ok) {
        postMessage("Error writing to temporary video units file %s.", unitsFile);
        ok = false;
    }
    units_ = nullptr;
    if (!ok) return false;
    finish();
    postDiagnostic("  Found %d picture headers.", static_cast<int>(info_.pictures));
    unitCount = written_;
    firstPts = firstPts_ == kNoPts ? 0 : firstPts_;
    return true;
}

}  // namespace

bool ScanVideoStream(const char* videoFile, const char* unitsFile, VideoStreamInfo& info,
                     double& firstPts, uint32_t& unitCount, double videoFileSize) {
    info = VideoStreamInfo{};
    unitCount = 0;
    // Fills detectedPulldown before the scanner is constructed. No units file exists yet at this
    // point, so a failure has nothing to remove.
    if (!preScan(videoFile, info, encodingRun().params.pulldownMode)) return false;
    VideoScanner scanner(info, videoFileSize);
    if (!scanner.run(videoFile, unitsFile, unitCount, firstPts)) {
        std::remove(unitsFile);
        return false;
    }
    reportVideoStream(info);
    // Cleared only after the report, which therefore still gets the value from the header.
    if (info.bitRate == 0x3FFFF) info.bitRate = 0;  // variable: no usable header rate
    return true;
}

}  // namespace morvane
