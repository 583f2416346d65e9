/*
 * Checks applyPreset against a table of expected values, one row for each pairing of five types
 * and two television standards, and then the f_code functions that take the resulting record.
 * Records are filled with a known byte pattern before the preset is applied, so a field it skipped
 * can be told from one it wrote. Separate tests cover unknown types, a preset applied over an
 * earlier one, and the choice of audio mode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "job/presets.h"

using namespace morvane;

namespace {

// Rows fill this struct by position, so a member added or moved here must be added or moved in
// every row of kRows; a shift between two int columns would still compile. Some columns stand for
// several record fields: mpeg2Flags, muxTiming2 and muxOption13 are each compared with more than
// one.
struct PresetRow {
    int type, tv;
    std::string description;
    int N, aspect, frameRateCode;
    double frameRate, bitRate, maxBitRate;
    int vbv, cbr, constrained, fixedQ, progressive, displayExt, displayH, displayV, dcPrec, mpeg2Flags,
        minPct, maxPct, crc, muxTiming1, muxTiming2, sector, videoKb, muxOption2, pulldownMode,
        muxOption4, muxRate, muxOption5, muxOption6, muxOption7, svcdScan, muxOption13;
};

// About 29.97003. It stays a quotient because the rate is compared with EXPECT_DOUBLE_EQ, which
// allows only a few units in the last place; a literal 29.97 would fail.
constexpr double kNtsc = 30000.0 / 1001.0;

// Values per preset as the product defines them (PAL = tv 1, NTSC = tv 0).
const PresetRow kRows[] = {
    {0, 1, "MPEG-1 PAL video and MPEG audio", 15, 8, 3, 25, 1800000, 0, 23, 0, 0, 4, 1, 1, 352, 288,
     0, 0, 25, 90, 0, 0, 180, 2048, 46, 2, 0, 0, 0, 0, 0, 1, 0, 1},
    {0, 0, "MPEG-1 NTSC video and MPEG audio", 15, 12, 4, kNtsc, 1800000, 0, 23, 0, 0, 4, 1, 1, 352,
     240, 0, 0, 25, 90, 0, 0, 180, 2048, 46, 2, 0, 0, 0, 0, 0, 1, 0, 1},
    {1, 1, "MPEG-1 VideoCD PAL video and MPEG audio", 15, 8, 3, 25, 1150000, 1151929, 20, 1, 1, 4, 1,
     1, 352, 288, 0, 0, 25, 90, 0, 400, 344, 2324, 46, 0, 0, 0, 3528, 0, 0, 0, 0, 1},
    {1, 0, "MPEG-1 VideoCD NTSC video and MPEG audio", 15, 12, 4, kNtsc, 1150000, 1151929, 20, 1, 1,
     4, 1, 1, 352, 240, 0, 0, 25, 90, 0, 400, 344, 2324, 46, 0, 0, 0, 3528, 0, 0, 0, 0, 1},
    {2, 1, "MPEG-2 PAL video and MPEG audio", 15, 2, 3, 25, 6000000, 0, 112, 0, 0, 4, 0, 1, 720, 576,
     1, 1, 25, 90, 0, 0, 180, 2048, 224, 2, 3, 0, 0, 0, 0, 1, 0, 1},
    {2, 0, "MPEG-2 NTSC video and MPEG audio", 15, 2, 4, kNtsc, 6000000, 0, 112, 0, 0, 4, 0, 1, 720,
     480, 1, 1, 25, 90, 0, 0, 180, 2048, 224, 2, 3, 0, 0, 0, 0, 1, 0, 1},
    {3, 1, "MPEG-2 SuperVCD PAL video and MPEG audio", 15, 2, 3, 25, 2300000, 2376000, 112, 0, 0, 10,
     0, 0, 720, 576, 1, 1, 25, 90, 1, 0, 180, 2324, 230, 2, 3, 1, 6972, 0, 0, 1, 1, 1},
    {3, 0, "MPEG-2 SuperVCD NTSC video and MPEG audio", 15, 2, 4, kNtsc, 2300000, 2376000, 112, 0, 0,
     10, 0, 0, 720, 480, 1, 1, 25, 90, 1, 0, 180, 2324, 230, 2, 3, 1, 6972, 0, 0, 1, 1, 1},
    {4, 1, "MPEG-2 DVD PAL video and MPEG audio", 12, 2, 3, 25, 6000000, 9800000, 112, 0, 0, 4, 0, 1,
     720, 576, 1, 1, 0, 0, 1, 0, 180, 2048, 232, 2, 3, 1, 25200, 1, 2, 1, 0, 0},
    {4, 0, "MPEG-2 DVD NTSC video and MPEG audio", 15, 2, 4, kNtsc, 6000000, 9800000, 112, 0, 0, 4,
     0, 1, 720, 480, 1, 1, 0, 0, 1, 0, 180, 2048, 232, 2, 3, 1, 25200, 1, 2, 1, 0, 0},
};

// Sets every byte of the record, padding included, so a 32-bit field the preset skips reads as the
// byte four times over: 0x5A gives 0x5A5A5A5A.
SettingsRecord filledWith(unsigned char byte) {
    SettingsRecord r;
    std::memset(&r, byte, sizeof r);
    return r;
}

}  // namespace

class PresetTable : public ::testing::TestWithParam<PresetRow> {};

// The record starts as 0x5A bytes, not zeros, so a field that should become 0 but is never written
// fails too. Values common to all presets are compared with constants, the rest with the row.
TEST_P(PresetTable, WritesEveryField) {
    const PresetRow& e = GetParam();
    SettingsRecord r = filledWith(0x5A);
    // The last argument picks the audio mode: 1 gives the audioMode of 0 expected below, while 0
    // would give 3.
    applyPreset(r, e.type, e.tv, 1);
    const bool pal = e.tv != 0;

    // Values every preset writes alike.
    for (int v : {r.multiplexVideo, r.multiplexAudio, r.encodeVideo, r.encodeAudio, r.doVideo,
                  r.doAudio, int(r.M == 3), r.writeSequenceEnd, r.spare8, r.resetBuffersPerGop,
                  r.packetsPerPack, r.muxOption8, r.chromaFormat, r.framePredFrameDct[0],
                  r.framePredFrameDct[1], r.framePredFrameDct[2]})
        EXPECT_EQ(v, 1);
    // Only entries 1 and 2 of intraVlcFormat belong here. Entry 0 is 1 for the MPEG-2 types and is
    // compared with mpeg2Flags further down.
    for (int v : {r.keepVideoStream, r.keepAudioStream, r.referenceRoutines, r.verbose,
                  r.monochrome, r.pulldown, r.timeCodeOffset, r.fieldPictures,
                  r.scanOffsetUserData, r.autoBitRate, r.noVbvCheck, r.writePictureDisplayExtension,
                  r.frameCentreHorizontalOffset, r.frameCentreVerticalOffset, r.concealmentVectors[0],
                  r.intraVlcFormat[1], r.intraVlcFormat[2], r.repeatFirstField, r.initialXi,
                  r.initialXp, r.initialXb, r.reactionParameter, r.initialD0i, r.initialD0p,
                  r.initialD0b, r.initialAvgAct, r.audioMode, r.audioEmphasis, r.audioPrivateBit,
                  r.audioCopyright, r.audioOriginal, r.muxOption1, r.muxOption3, r.muxOption10,
                  r.muxOption11, r.muxOption12, r.rateBankBits, r.closedGops, r.spare3, r.spare4,
                  r.spare5})
        EXPECT_EQ(v, 0);
    EXPECT_STREQ(r.intraMatrixFile, "");
    EXPECT_STREQ(r.nonIntraMatrixFile, "");
    EXPECT_STREQ(r.spareName, "");
    EXPECT_EQ(r.avgBitRate, 0);
    EXPECT_EQ(r.minBitRate, 0);
    EXPECT_EQ(r.profile, 4);
    EXPECT_EQ(r.level, 8);
    EXPECT_EQ(r.matrixCoefficients, 5);
    EXPECT_EQ(r.baseSearchRangeX, 3);
    EXPECT_EQ(r.baseSearchRangeY, 3);
    EXPECT_EQ(r.autoSearchRange, 58);
    EXPECT_EQ(r.audioLayer, 2);
    EXPECT_EQ(r.psychoacousticModel, 2);
    EXPECT_EQ(r.audioBitRateIndex, 11);
    EXPECT_EQ(r.audioBufferKb, 4);
    EXPECT_EQ(r.audio2BufferKb, 4);

    // Values that differ per type and standard.
    EXPECT_EQ(r.description, e.description);
    EXPECT_EQ(r.videoType, e.type);
    EXPECT_EQ(r.muxType, e.type);
    EXPECT_EQ(r.N, e.N);
    EXPECT_EQ(r.aspectRatioCode, e.aspect);
    EXPECT_EQ(r.frameRateCode, e.frameRateCode);
    EXPECT_DOUBLE_EQ(r.frameRate, e.frameRate);
    EXPECT_EQ(r.bitRate, e.bitRate);
    EXPECT_EQ(r.maxBitRate, e.maxBitRate);
    EXPECT_EQ(r.vbvBufferSize, e.vbv);
    EXPECT_EQ(r.constantBitRate, e.cbr);
    EXPECT_EQ(r.constrainedParameters, e.constrained);
    EXPECT_EQ(r.fixedQuantiser, e.fixedQ);
    EXPECT_EQ(r.progressiveSequence, e.progressive);
    EXPECT_EQ(r.progressiveFrame, e.progressive);
    EXPECT_EQ(r.writeDisplayExtension, e.displayExt);
    // These three depend on the television standard alone, not on the type, so they are worked out
    // from tv instead of taking columns: 1, 5, 5 for PAL and 2, 4, 4 for NTSC, in the MPEG-1
    // presets as well.
    EXPECT_EQ(r.videoFormat, pal ? 1 : 2);
    EXPECT_EQ(r.colourPrimaries, pal ? 5 : 4);
    EXPECT_EQ(r.transferCharacteristics, pal ? 5 : 4);
    EXPECT_EQ(r.displayHorizontalSize, e.displayH);
    EXPECT_EQ(r.displayVerticalSize, e.displayV);
    EXPECT_EQ(r.intraDcPrecision, e.dcPrec);
    // One column covers this whole group: 0 for types 0 and 1, 1 for types 2 to 4. A preset that
    // needs one of these fields to differ from the others needs a column of its own.
    EXPECT_EQ(r.topFieldFirst, e.mpeg2Flags);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(r.qScaleType[t], e.mpeg2Flags);
        EXPECT_EQ(r.alternateScan[t], e.mpeg2Flags);
    }
    EXPECT_EQ(r.intraVlcFormat[0], e.mpeg2Flags);
    EXPECT_EQ(r.sliceEveryRow, e.mpeg2Flags);
    EXPECT_EQ(r.vbvDelayUnknown, e.mpeg2Flags);
    EXPECT_EQ(r.minPictureBitsPercent, e.minPct);
    EXPECT_EQ(r.maxPictureBitsPercent, e.maxPct);
    EXPECT_EQ(r.audioErrorProtection, e.crc);
    EXPECT_EQ(r.muxTiming1, e.muxTiming1);
    // The last three timings share one value, 344 for VideoCD and 180 for the other types;
    // muxTiming1 has its own column.
    EXPECT_EQ(r.muxTiming2, e.muxTiming2);
    EXPECT_EQ(r.muxTiming3, e.muxTiming2);
    EXPECT_EQ(r.muxTiming4, e.muxTiming2);
    EXPECT_EQ(r.sectorSize, e.sector);
    EXPECT_EQ(r.videoBufferKb, e.videoKb);
    EXPECT_EQ(r.muxOption2, e.muxOption2);
    EXPECT_EQ(r.pulldownMode, e.pulldownMode);
    EXPECT_EQ(r.muxOption4, e.muxOption4);
    EXPECT_EQ(r.muxRate, e.muxRate);
    EXPECT_EQ(r.muxOption5, e.muxOption5);
    EXPECT_EQ(r.muxOption6, e.muxOption6);
    EXPECT_EQ(r.muxOption7, e.muxOption7);
    EXPECT_EQ(r.svcdScanOffsets, e.svcdScan);
    EXPECT_EQ(r.muxOption13, e.muxOption13);
    EXPECT_EQ(r.muxOption14, e.muxOption13);
    EXPECT_EQ(r.muxOption15, e.muxOption13);

    // Motion table for M = 3: entry 0 (P), entries 1 and 2 (B).
    const int expected[3][8] = {{2, 2, 9, 9, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A},
                                {1, 1, 3, 3, 1, 1, 6, 6},
                                {1, 1, 6, 6, 1, 1, 3, 3}};
    // Columns 0 and 1 hold forward f_codes and 2 and 3 forward ranges; 4 to 7 repeat this
    // backward. Ranges are the base of 3 times the picture distance: P looks back 3 pictures, 3 *
    // 3 = 9, and the first B looks back 1 and ahead 2, giving 3 and 6. A range up to 7 takes
    // f_code 1, so 9 takes 2. P has no backward search, hence its last four columns keep the fill.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(r.motionTable[i][k], expected[i][k]) << i << "," << k;
    // Untouched fields keep what they held.
    EXPECT_EQ(r.spare6, 0x5A5A5A5A);
    // With M = 3 only entries 0 to 2 are written, so entry 3 must still hold the fill.
    EXPECT_EQ(r.motionTable[3][0], 0x5A5A5A5A);
}

// A preset is covered by the field checks only once it has a row in kRows.
INSTANTIATE_TEST_SUITE_P(AllTen, PresetTable, ::testing::ValuesIn(kRows));

// 7 and -1 lie on either side of the known types 0 to 4. Comparing all bytes shows that nothing
// was written before the type was turned down.
TEST(Presets, UnknownTypeLeavesTheRecordUnchanged) {
    SettingsRecord r = filledWith(0x33);
    const SettingsRecord before = r;
    applyPreset(r, 7, 1);
    applyPreset(r, -1, 0);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

// Each cell gets a value of its own, such as 302 for entry 3, column 2, so a write that moved
// entries would show as well as one that cleared them. Both presets use M = 3, so entries from 3
// on are out of reach.
TEST(Presets, Mpeg2PalAfterDvdNtscLeavesLaterMotionEntries) {
    SettingsRecord r{};
    applyPreset(r, kDvd, 0);
    for (int i = 3; i < 16; ++i)
        for (int k = 0; k < 8; ++k) r.motionTable[i][k] = 100 * i + k;
    applyPreset(r, kMpeg2, 1);
    for (int i = 3; i < 16; ++i)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(r.motionTable[i][k], 100 * i + k);
}

// In an MPEG audio header mode 3 is single channel and 0 is stereo. Reusing the record shows that
// the second call replaces the 3.
TEST(Presets, AudioModeFollowsTheInputChannels) {
    SettingsRecord r{};
    applyPreset(r, kDvd, 1, 0);
    EXPECT_EQ(r.audioMode, 3);
    applyPreset(r, kDvd, 1, 1);
    EXPECT_EQ(r.audioMode, 0);
}

// The f_code is the smallest n whose limit 8 * 2^(n-1) - 1 holds the range, up to a cap. Range 15
// fits n = 2, while 16 needs 3. The rows sit on both sides of each step; at the preset's level 8
// the vertical code stops at 5, so 128 gives 6 across but 5 down.
TEST(Presets, FCodeRules) {
    SettingsRecord mpeg2{};
    applyPreset(mpeg2, kMpeg2, 1);
    SettingsRecord vcd{};
    applyPreset(vcd, kVideoCd, 1);
    SettingsRecord mpeg1{};
    applyPreset(mpeg1, kMpeg1, 1);
    struct {
        int range, h, v;
    } const rows[] = {{0, 1, 1},   {7, 1, 1},   {8, 2, 2},   {15, 2, 2},   {16, 3, 3},
                      {31, 3, 3},  {32, 4, 4},  {63, 4, 4},  {64, 5, 5},   {127, 5, 5},
                      {128, 6, 5}, {255, 6, 5}, {256, 7, 5}, {511, 7, 5},  {512, 8, 5},
                      {1023, 8, 5}, {2047, 8, 5}};
    for (const auto& row : rows) {
        EXPECT_EQ(horizontalFCode(row.range, mpeg2), row.h) << row.range;
        EXPECT_EQ(verticalFCode(row.range, mpeg2), row.v) << row.range;
    }
    // Main level caps at 8; other levels go on to 9 and wrap to 1.
    mpeg2.level = 6;
    EXPECT_EQ(horizontalFCode(1024, mpeg2), 9);
    EXPECT_EQ(horizontalFCode(2048, mpeg2), 1);
    // Level 10 has lower caps: 600 would need code 8 but gets 7 across, and 100 would need 5 but
    // gets 4 down.
    mpeg2.level = 10;
    EXPECT_EQ(horizontalFCode(600, mpeg2), 7);
    EXPECT_EQ(verticalFCode(100, mpeg2), 4);
    // MPEG-1 stops at 7; constrained parameters at 4.
    EXPECT_EQ(horizontalFCode(1000, mpeg1), 7);
    // 100 would need code 5; the VideoCD preset sets constrainedParameters, which holds both
    // directions to 4.
    EXPECT_EQ(horizontalFCode(100, vcd), 4);
    EXPECT_EQ(verticalFCode(100, vcd), 4);
}
