/*
 * Fills a settings record with a complete set of defaults for one output type and TV standard.
 * applyPreset first writes the values that every type shares, then one row of a constant table
 * with its PAL or NTSC variants, and last derives the motion table from both. That order matters,
 * because the f_code functions read the video type, level and constrained flag already stored in
 * the record. The results are meant to agree with the rules in settings_check.cpp, so a changed
 * default has to be compared with those.
 */
#include "job/presets.h"

#include <cstring>

namespace morvane {
namespace {

constexpr double kNtscRate = 30000.0 / 1001.0;

// Per type values; index = type.
struct TypeValues {
    // Text for the record's description field; the TV standard picks one of the two.
    const char* pal;
    const char* ntsc;
    // Rows of kTypes are initialised by position, so a field added, removed or moved here needs
    // the same change in all five rows.
    int32_t constrainedParameters, nPal, nNtsc, aspectPal, aspectNtsc;
    double bitRate, maxBitRate;
    int32_t vbvBufferSize, constantBitRate, fixedQuantiser, progressiveSequence,
        writeDisplayExtension, displayHorizontal, displayVerticalPal, displayVerticalNtsc, mpeg2Syntax,
        minPictureBitsPercent, maxPictureBitsPercent, audioErrorProtection, muxTiming1, muxTiming2to4,
        sectorSize, videoBufferKb, muxOption2, pulldownMode, muxOption4, muxRate, muxOption5,
        muxOption6, muxOption7, svcdScanOffsets, muxOption13to15;
};

// Read a row against the struct's order: in row 1, 1150000 is bitRate, 1151929 maxBitRate, 20
// vbvBufferSize and 1 constantBitRate.
constexpr TypeValues kTypes[5] = {
    {"MPEG-1 PAL video and MPEG audio", "MPEG-1 NTSC video and MPEG audio", 0, 15, 15, 8, 12,
     1800000, 0, 23, 0, 4, 1, 1, 352, 288, 240, 0, 25, 90, 0, 0, 180, 2048, 46, 2, 0, 0, 0, 0, 0, 1,
     0, 1},
    {"MPEG-1 VideoCD PAL video and MPEG audio", "MPEG-1 VideoCD NTSC video and MPEG audio", 1, 15,
     15, 8, 12, 1150000, 1151929, 20, 1, 4, 1, 1, 352, 288, 240, 0, 25, 90, 0, 400, 344, 2324, 46, 0,
     0, 0, 3528, 0, 0, 0, 0, 1},
    {"MPEG-2 PAL video and MPEG audio", "MPEG-2 NTSC video and MPEG audio", 0, 15, 15, 2, 2, 6000000,
     0, 112, 0, 4, 0, 1, 720, 576, 480, 1, 25, 90, 0, 0, 180, 2048, 224, 2, 3, 0, 0, 0, 0, 1, 0, 1},
    {"MPEG-2 SuperVCD PAL video and MPEG audio", "MPEG-2 SuperVCD NTSC video and MPEG audio", 0, 15,
     15, 2, 2, 2300000, 2376000, 112, 0, 10, 0, 0, 720, 576, 480, 1, 25, 90, 1, 0, 180, 2324, 230, 2,
     3, 1, 6972, 0, 0, 1, 1, 1},
    {"MPEG-2 DVD PAL video and MPEG audio", "MPEG-2 DVD NTSC video and MPEG audio", 0, 12, 15, 2, 2,
     6000000, 9800000, 112, 0, 4, 0, 1, 720, 576, 480, 1, 0, 0, 1, 0, 180, 2048, 232, 2, 3, 1, 25200,
     1, 2, 1, 0, 0},
};

void setText(char (&field)[kPathBytes], const char* text) {
    // Clearing the whole field first removes any longer earlier text, and copying one byte less
    // than its size keeps the last byte zero, so long text is cut but still terminated.
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

void writeCommonValues(SettingsRecord& r) {
    r.multiplexVideo = r.multiplexAudio = r.encodeVideo = r.encodeAudio = r.doVideo = r.doAudio = 1;
    r.keepVideoStream = r.keepAudioStream = 0;
    r.referenceRoutines = r.verbose = r.monochrome = 0;
    setText(r.intraMatrixFile, "");
    setText(r.nonIntraMatrixFile, "");
    setText(r.spareName, "");
    // M must divide N for checkVideoSettings to pass; 3 divides both GOP lengths in the table, 12
    // and 15.
    r.M = 3;
    r.pulldown = r.timeCodeOffset = r.fieldPictures = r.scanOffsetUserData = 0;
    r.writeSequenceEnd = 1;
    r.avgBitRate = r.minBitRate = 0;
    r.autoBitRate = 0;
    // Profile 4 and level 8 are the codes that checkProfileAndLevel and levelName treat as Main.
    // MPEG-1 types get them too, but the f_code functions and checks look at the type or syntax as
    // well.
    r.profile = 4;
    r.level = 8;
    r.chromaFormat = 1;
    r.noVbvCheck = 0;
    r.matrixCoefficients = 5;
    r.writePictureDisplayExtension = 0;
    r.frameCentreHorizontalOffset = r.frameCentreVerticalOffset = 0;
    for (int t = 0; t < 3; ++t) {
        // checkFrameStructure demands 1 in all three slots whenever progressiveFrame is 1, as it
        // is for the two MPEG-1 types.
        r.framePredFrameDct[t] = 1;
        r.concealmentVectors[t] = 0;
    }
    r.intraVlcFormat[1] = r.intraVlcFormat[2] = 0;
    r.repeatFirstField = 0;
    // Search range for a distance of one picture; fillMotionTable multiplies it by the distance to
    // the reference.
    r.baseSearchRangeX = r.baseSearchRangeY = 3;
    r.spare8 = 1;
    r.autoSearchRange = 58;
    r.initialXi = r.initialXp = r.initialXb = r.reactionParameter = 0;
    r.initialD0i = r.initialD0p = r.initialD0b = r.initialAvgAct = 0;
    r.resetBuffersPerGop = 1;
    r.audioLayer = 2;
    r.psychoacousticModel = 2;
    r.audioBitRateIndex = 11;
    r.audioEmphasis = r.audioPrivateBit = r.audioCopyright = r.audioOriginal = 0;
    r.packetsPerPack = 1;
    r.audioBufferKb = r.audio2BufferKb = 4;
    r.muxOption1 = r.muxOption3 = 0;
    r.muxOption8 = 1;
    r.muxOption10 = r.muxOption11 = r.muxOption12 = 0;
    r.rateBankBits = r.closedGops = r.spare3 = r.spare4 = r.spare5 = 0;
}

// Indexes kTypes without a check, so the caller must have limited type to 0 to 4.
void writeTypeValues(SettingsRecord& r, int32_t type, bool pal) {
    const TypeValues& v = kTypes[type];
    setText(r.description, pal ? v.pal : v.ntsc);
    r.videoType = type;
    r.constrainedParameters = v.constrainedParameters;
    r.N = pal ? v.nPal : v.nNtsc;
    r.aspectRatioCode = pal ? v.aspectPal : v.aspectNtsc;
    // Code and rate are stored separately and must agree: code 3 stands for 25 frames/s and code 4
    // for 30000/1001, as in standardFrameRate.
    r.frameRateCode = pal ? 3 : 4;
    r.frameRate = pal ? 25.0 : kNtscRate;
    r.bitRate = v.bitRate;
    r.maxBitRate = v.maxBitRate;
    r.vbvBufferSize = v.vbvBufferSize;
    r.constantBitRate = v.constantBitRate;
    r.fixedQuantiser = v.fixedQuantiser;
    // Both flags move together because a progressive sequence with a non-progressive frame is
    // refused by checkFrameStructure.
    r.progressiveSequence = r.progressiveFrame = v.progressiveSequence;
    r.writeDisplayExtension = v.writeDisplayExtension;
    r.videoFormat = pal ? 1 : 2;
    r.colourPrimaries = r.transferCharacteristics = pal ? 5 : 4;
    r.displayHorizontalSize = v.displayHorizontal;
    r.displayVerticalSize = pal ? v.displayVerticalPal : v.displayVerticalNtsc;
    const int32_t m2 = v.mpeg2Syntax;
    // One switch drives the MPEG-2 coding tools. It has to be 0 for MPEG-1 types, since
    // checkMpeg1Syntax refuses a non-zero DC precision, quantiser scale type, VLC format or
    // alternate scan.
    r.intraDcPrecision = r.topFieldFirst = m2;
    for (int t = 0; t < 3; ++t) r.qScaleType[t] = r.alternateScan[t] = m2;
    r.intraVlcFormat[0] = m2;
    r.sliceEveryRow = r.vbvDelayUnknown = m2;
    r.minPictureBitsPercent = v.minPictureBitsPercent;
    r.maxPictureBitsPercent = v.maxPictureBitsPercent;
    r.audioErrorProtection = v.audioErrorProtection;
    r.muxTiming1 = v.muxTiming1;
    r.muxTiming2 = r.muxTiming3 = r.muxTiming4 = v.muxTiming2to4;
    r.sectorSize = v.sectorSize;
    r.videoBufferKb = v.videoBufferKb;
    r.muxOption2 = v.muxOption2;
    r.muxType = type;
    r.pulldownMode = v.pulldownMode;
    r.muxOption4 = v.muxOption4;
    r.muxRate = v.muxRate;
    r.muxOption5 = v.muxOption5;
    r.muxOption6 = v.muxOption6;
    r.muxOption7 = v.muxOption7;
    r.svcdScanOffsets = v.svcdScanOffsets;
    r.muxOption13 = r.muxOption14 = r.muxOption15 = v.muxOption13to15;
}

// Writes one vector set of four values: horizontal and vertical f_code, then the two ranges they
// must cover. A row holds the forward set at 0 to 3 and the backward set at 4 to 7.
void fillMotionEntry(SettingsRecord& r, int32_t* entry, int32_t rangeX, int32_t rangeY) {
    entry[0] = horizontalFCode(rangeX, r);
    entry[1] = verticalFCode(rangeY, r);
    entry[2] = rangeX;
    entry[3] = rangeY;
}

// Entry 0 serves P pictures (distance M); entries 1..M-1 serve B pictures.
void fillMotionTable(SettingsRecord& r) {
    // A B picture at distance i from the past reference is M - i from the next one. With M 3 and a
    // base range of 3, row 1 gets 3 forward and 6 backward, and row 2 the reverse.
    for (int32_t i = 1; i < r.M; ++i) {
        fillMotionEntry(r, r.motionTable[i], i * r.baseSearchRangeX, i * r.baseSearchRangeY);
        fillMotionEntry(r, r.motionTable[i] + 4, (r.M - i) * r.baseSearchRangeX,
                        (r.M - i) * r.baseSearchRangeY);
    }
    // P pictures reach back a full M, here 3 * 3 = 9, which needs f_code 2. The backward half of
    // row 0 is not written, and allUsedVectors does not read it.
    fillMotionEntry(r, r.motionTable[0], r.M * r.baseSearchRangeX, r.M * r.baseSearchRangeY);
}

}  // namespace

// Picks the smallest f_code n whose limit (4 << n) - 1 covers the range: 7 gives 1, 8 gives 2. The
// flag, type and level cap the result, so a range of 100 with constrained parameters yields 4,
// which reaches 63, and checkMotionTable then refuses the pair.
int32_t horizontalFCode(int32_t r, const SettingsRecord& s) {
    if (r < 8) return 1;
    if (r < 16) return 2;
    if (r < 32) return 3;
    if (r < 64 || s.constrainedParameters) return 4;
    if (r < 128) return 5;
    if (r < 256) return 6;
    if (r < 512) return 7;
    // These caps match the horizontal f_code limits in kLevels: 7 for level 10 and, on the next
    // line, 8 for level 8.
    if (s.videoType < 2 || s.level == 10) return 7;
    if (r < 1024 || s.level == 8) return 8;
    if (r < 2048) return 9;
    return 1;
}

// Same steps as the horizontal code, but capped at 4 for level 10 or constrained parameters and at
// 5 otherwise, the largest vertical f_code in kLevels.
int32_t verticalFCode(int32_t r, const SettingsRecord& s) {
    if (r < 8) return 1;
    if (r < 16) return 2;
    if (r < 32) return 3;
    if (r < 64 || s.level == 10 || s.constrainedParameters) return 4;
    return 5;
}

double standardFrameRate(int32_t code) {
    // Slot 0 is a filler so that the code itself is the index.
    static constexpr double kRates[9] = {0, 24000.0 / 1001.0, 24, 25, kNtscRate, 30, 50,
                                         60000.0 / 1001.0, 60};
    return code >= 1 && code <= 8 ? kRates[code] : 0;
}

void applyPreset(SettingsRecord& record, int32_t type, int32_t tvStandard, int32_t stereo) {
    // Returning before the first write keeps the record intact and protects the unchecked table
    // index.
    if (type < kMpeg1 || type > kDvd) return;
    writeCommonValues(record);
    writeTypeValues(record, type, tvStandard != 0);
    // Must come last of the three: it reads M and the base ranges from the common values, and the
    // type and constrained flag from the type values.
    fillMotionTable(record);
    record.audioMode = stereo ? 0 : 3;
}

}  // namespace morvane
