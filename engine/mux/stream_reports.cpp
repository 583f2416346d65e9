/*
 * Turns the counters and header codes left by a finished stream scan into labelled text lines,
 * each sent through postDiagnostic. The two entry points only read the structure they are given
 * and keep nothing between calls. The video report must run after the scan has replaced the
 * per-type byte totals by averages, because it prints them as averages. The audio report branches
 * on the layer code: LPCM and AC-3 print their own short form and return, and everything else is
 * described as MPEG audio.
 */
#include "base/progress.h"
#include "base/run_context.h"
#include "mux/stream_scan.h"

namespace morvane {
namespace {

// Indexed by the two-bit mode field; the mask at the point of use keeps the index inside the
// array.
const char* const kModes[4] = {"stereo", "joint stereo", "dual channel", "single channel"};
const char* const kCopyright[2] = {"no copyright", "copyright protected"};
const char* const kOriginal[2] = {"copy", "original"};
const char* const kEmphasis[4] = {"none", "50/15 microseconds", "reserved", "CCITT J.17"};

// The forbidden and reserved codes are split off first, because videoFrameRate returns 0 for them
// and would print a meaningless rate.
void reportPictureRate(const VideoStreamInfo& v) {
    if (v.frameRateCode == 0) {
        postDiagnostic("    Picture rate : forbidden");
    } else if (v.frameRateCode > 8) {
        postDiagnostic("    Picture rate : %x reserved", v.frameRateCode);
    } else {
        const char* pulldown = v.detectedPulldown == 1   ? ",  2:3 pulldown detected"
                               : v.detectedPulldown == 2 ? ",  3:2 pulldown detected"
                                                         : "";
        // Code 4 is 30000/1001 and prints as 29.970.
        postDiagnostic("    Picture rate : %2.3f frames/sec%s", videoFrameRate(v.frameRateCode),
                       pulldown);
    }
}

}  // namespace

void reportVideoStream(const VideoStreamInfo& v) {
    // The letters follow the index order of picturesByType and bytesByType, so the loop below can
    // use one index for all three.
    const char* types = "IPBD";
    postDiagnostic("  Video stream information");
    // Stream lengths are doubles, so lengths beyond 32 bits print in full; %.0f drops the
    // decimals.
    postDiagnostic("    Stream length : %.0f", v.streamLength);
    // The time is that of the latest PTS, cut to whole seconds: 95.9 s prints as 95. The display
    // time of the last picture itself is not added.
    postDiagnostic("    Total time (seconds) : %u",
                   static_cast<unsigned>(toTicks(v.latestPts) / kTicksPerSecond));
    postDiagnostic("    Sequence start : %u", v.sequenceHeaders);
    postDiagnostic("    Sequence end : %u", v.sequenceEnds);
    postDiagnostic("    No. Pictures : %u", v.pictures);
    postDiagnostic("    No. Groups : %u", v.gops);
    for (int t = 0; t < 4; ++t)
        postDiagnostic("    No. %c Frames : %u avg. size %u bytes", types[t], v.picturesByType[t],
                       v.bytesByType[t]);
    postDiagnostic("    Horizontal size : %u", v.horizontalSize);
    postDiagnostic("    Vertical size : %u", v.verticalSize);
    postDiagnostic("    Aspect ratio : %1.4f", pelAspectRatio(v.aspectRatioCode));
    reportPictureRate(v);
    // All ones in the 18-bit field marks a variable rate, so this value and 0 are caught before
    // the multiplication. Other values count units of 400 bit/s, which is 50 bytes: 2875 gives
    // 143750 bytes/sec and 1150000 bits/sec.
    if (v.bitRate == 0x3FFFF)
        postDiagnostic("    Bit rate : variable");
    else if (v.bitRate == 0)
        postDiagnostic("    Bit rate : forbidden");
    else
        postDiagnostic("    Bit rate : %u bytes/sec (%u bits/sec)", v.bitRate * 50,
                       v.bitRate * 400);
    // The computed rates use the same 400 bit/s unit but are plain numbers without special codes,
    // so a 0 prints as 0.
    postDiagnostic("    Computed avg rate : %u bytes/sec (%u bits/sec)", v.computedAverageRate * 50,
                   v.computedAverageRate * 400);
    postDiagnostic("    Computed max rate : %u bytes/sec (%u bits/sec)", v.computedMaximumRate * 50,
                   v.computedMaximumRate * 400);
    // A unit of 16 kbit is 2048 bytes: a value of 20 prints as 40960.
    postDiagnostic("    Vbv buffer size : %u bytes", v.vbvBufferSize * 2048);
    postDiagnostic("    CSPF : %u", v.constrainedParametersFlag);
    // The only check here that depends on the current run and not just on the stream. Codes 3 and
    // 4 are 25 and 30000/1001 frames/sec; other codes only produce the message, nothing is
    // rejected.
    if (encodingRun().params.muxType == 3 && v.frameRateCode != 3 && v.frameRateCode != 4)
        postDiagnostic("  WARNING: SVCD frame rate should be either 25 fps or 29.97 fps");
}

void reportAudioStream(const AudioStreamInfo& a) {
    // For LPCM and AC-3 this is bitrateIndex itself; for MPEG audio it is looked up by layer and
    // index.
    uint32_t kbit = audioKbitRate(a);
    if (isLpcm(a)) {
        postDiagnostic("  LPCM audio stream information");
        postDiagnostic("    Stream length : %.0f", a.streamLength);
        postDiagnostic("    Units : %u size %u bytes", a.framesUnpadded, a.frameLengthUnpadded);
        // For LPCM the mode field is a channel count, so it is printed as a number and not looked
        // up in kModes.
        postDiagnostic("    Bit rate : %u kbit/sec, 48 kHz, %u channels", kbit, a.mode);
        return;
    }
    if (isAc3(a)) {
        postDiagnostic("  AC3 audio stream information");
        postDiagnostic("    Stream length : %.0f", a.streamLength);
        postDiagnostic("    Syncwords : %u", a.syncWords);
        postDiagnostic("    Frames : %u size %u bytes", a.framesUnpadded, a.frameLengthUnpadded);
        // One kbit/s is 125 bytes/s: 192 kbit/s prints as 24000 bytes/sec.
        postDiagnostic("    Bit rate : %u bytes/sec (%u kbit/sec)", kbit * 125, kbit);
        postDiagnostic("    Frequency : %2.1f kHz", ac3FrequencyKhz(a.samplingFrequency));
        return;
    }
    postDiagnostic("  MPEG audio stream information");
    postDiagnostic("    Stream length : %.0f", a.streamLength);
    postDiagnostic("    Syncwords : %u", a.syncWords);
    // The first Frames line counts unpadded frames, the second padded ones.
    postDiagnostic("    Frames : %u size %u bytes", a.framesUnpadded, a.frameLengthUnpadded);
    postDiagnostic("    Frames : %u size %u bytes", a.framesPadded, a.frameLengthPadded);
    // The layer code runs backwards: 3 prints as Layer 1 and 1 as Layer 3.
    postDiagnostic("    Layer : %u", 4 - a.layer);
    // The protection bit is inverted: 0 means that a CRC is present.
    postDiagnostic(a.protectionBit == 0 ? "    CRC checksums : yes" : "    CRC checksums : no");
    // Indexes 0 and 15 name no rate and the lookup gives 0 for both, so they are reported in
    // words.
    if (a.bitrateIndex == 0)
        postDiagnostic("    Bit rate : free");
    else if (a.bitrateIndex == 15)
        postDiagnostic("    Bit rate : reserved");
    else
        postDiagnostic("    Bit rate : %u bytes/sec (%u kbit/sec)", kbit * 125, kbit);
    if (a.samplingFrequency == 3)
        postDiagnostic("    Frequency : reserved");
    else
        postDiagnostic("    Frequency : %2.1f kHz", mpegAudioFrequencyKhz(a.samplingFrequency));
    // The raw value is printed beside its name; the mask applies only to the lookup.
    postDiagnostic("    Mode : %u %s", a.mode, kModes[a.mode & 3]);
    postDiagnostic("    Mode extension : %u", a.modeExtension);
    postDiagnostic("    Copyright bit : %u %s", a.copyright, kCopyright[a.copyright & 1]);
    postDiagnostic("    Original/Copy : %u %s", a.originalCopy, kOriginal[a.originalCopy & 1]);
    postDiagnostic("    Emphasis : %u %s", a.emphasis, kEmphasis[a.emphasis & 3]);
}

}  // namespace morvane
