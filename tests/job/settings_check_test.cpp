/*
 * Tests the checks on a settings record by starting from a preset that passes, changing as little
 * as possible and expecting a refusal. The preset helper builds the record and Rule pairs a preset
 * type with one change. Size limits are probed on both sides, one macroblock or one pixel apart,
 * and audio settings are checked apart from video.
 */
#include <gtest/gtest.h>

#include <functional>

#include "job/encoding_run.h"
#include "job/presets.h"

using namespace morvane;

namespace {

// The record starts zeroed, so fields the preset leaves alone hold 0. The default is PAL, which is
// why later tests use 288 and 576 lines.
SettingsRecord preset(int type, int tv = 1) {
    SettingsRecord r{};
    applyPreset(r, type, tv);
    return r;
}

// The name is used only in failure messages. The change gets a fresh record each time, so rules do
// not add up.
struct Rule {
    const char* name;
    int type;
    std::function<void(SettingsRecord&)> change;
};

}  // namespace

TEST(SettingsCheck, EveryPresetPassesAtItsOwnSize) {
    for (int type = 0; type <= 4; ++type)
        for (int tv = 0; tv <= 1; ++tv) {
            const SettingsRecord r = preset(type, tv);
            // Types 0 and 1 use 352 columns with 288 or 240 lines; the others, SuperVCD included,
            // use 720 with 576 or 480.
            const int w = type < 2 ? 352 : 720, h = type < 2 ? (tv ? 288 : 240) : (tv ? 576 : 480);
            EXPECT_TRUE(checkVideoSettings(r, w, h)) << type << " " << tv;
            EXPECT_TRUE(checkAudioSettings(r)) << type << " " << tv;
        }
}

TEST(SettingsCheck, EachBrokenRuleFails) {
    // Many values lie just past a limit. 104857201 is one more than 262143 * 400, the most an
    // 18-bit field in units of 400 bit/s can hold; 1024 and 16384 overflow 10 and 14 bits. N = 16
    // is no multiple of M = 3, and a backward range of 8 needs f_code 2 where the preset has 1.
    // Rules that raise an f_code also set a range that code can hold, so the code's own cap is
    // what fails.
    const Rule rules[] = {
        {"N 0", kMpeg1, [](auto& r) { r.N = 0; }},
        {"N 33", kMpeg1, [](auto& r) { r.N = 33; }},
        {"N not a multiple of M", kMpeg1, [](auto& r) { r.N = 16; }},
        {"M 17", kMpeg1, [](auto& r) { r.M = 17; }},
        {"MPEG-1 aspect 15", kMpeg1, [](auto& r) { r.aspectRatioCode = 15; }},
        {"MPEG-2 aspect 5", kMpeg2, [](auto& r) { r.aspectRatioCode = 5; }},
        {"frame rate code 9", kMpeg1, [](auto& r) { r.frameRateCode = 9; }},
        {"bit rate 0", kMpeg1, [](auto& r) { r.bitRate = 0; }},
        {"MPEG-1 bit rate too high", kMpeg1, [](auto& r) { r.bitRate = 104857201; }},
        {"MPEG-1 vbv 1024", kMpeg1, [](auto& r) { r.vbvBufferSize = 1024; }},
        {"chroma 4", kMpeg2, [](auto& r) { r.chromaFormat = 4; }},
        {"video format 5", kMpeg2, [](auto& r) { r.videoFormat = 5; }},
        {"colour primaries 3", kMpeg2, [](auto& r) { r.colourPrimaries = 3; }},
        {"matrix 8", kMpeg2, [](auto& r) { r.matrixCoefficients = 8; }},
        {"display width 16384", kMpeg2, [](auto& r) { r.displayHorizontalSize = 16384; }},
        {"dc precision 4", kMpeg2, [](auto& r) { r.intraDcPrecision = 4; }},
        {"MPEG-1 f_code 8", kMpeg1, [](auto& r) { r.motionTable[0][0] = 8; }},
        {"search range 0", kMpeg1, [](auto& r) { r.motionTable[0][2] = 0; }},
        {"backward range too big for f_code", kMpeg1, [](auto& r) { r.motionTable[1][6] = 8; }},
        {"constrained f_code 5", kVideoCd, [](auto& r) { r.motionTable[0][0] = 5; r.motionTable[0][2] = 60; }},
        {"constrained 31 fps", kVideoCd, [](auto& r) { r.frameRate = 31; }},
        {"MPEG-1 interlaced", kMpeg1, [](auto& r) { r.progressiveSequence = 0; }},
        {"MPEG-1 alternate scan", kMpeg1, [](auto& r) { r.alternateScan[2] = 1; }},
        {"MPEG-2 constrained", kMpeg2, [](auto& r) { r.constrainedParameters = 1; }},
        {"progressive frame with field pictures", kMpeg1, [](auto& r) { r.fieldPictures = 1; }},
        {"interlaced frame repeating a field", kMpeg2, [](auto& r) { r.repeatFirstField = 1; }},
        {"progressive sequence, top field first", kMpeg1, [](auto& r) { r.topFieldFirst = 1; }},
        {"profile 2", kMpeg2, [](auto& r) { r.profile = 2; }},
        {"level 5", kMpeg2, [](auto& r) { r.level = 5; }},
        {"High profile at Low level", kMpeg2, [](auto& r) { r.profile = 1; r.level = 10; }},
        {"Simple profile with B pictures", kMpeg2, [](auto& r) { r.profile = 5; }},
        {"Main profile 4:2:2", kMpeg2, [](auto& r) { r.chromaFormat = 2; }},
        {"Main level 50 fps", kMpeg2, [](auto& r) { r.frameRateCode = 6; }},
        {"Main level bit rate 16M", kMpeg2, [](auto& r) { r.bitRate = 16e6; }},
        {"Main level vbv 113", kMpeg2, [](auto& r) { r.vbvBufferSize = 113; }},
        {"Main level f_code 9", kMpeg2, [](auto& r) { r.motionTable[0][0] = 9; r.motionTable[0][2] = 1000; }},
        {"dc precision 3 outside High", kMpeg2, [](auto& r) { r.intraDcPrecision = 3; }},
    };
    for (const Rule& rule : rules) {
        SettingsRecord r = preset(rule.type);
        const int w = rule.type < 2 ? 352 : 720, h = rule.type < 2 ? 288 : 576;
        // Shows that the untouched preset passes, so the refusal below can only come from the
        // change. Without it, a preset that was already refused would make every rule seem to
        // work.
        ASSERT_TRUE(checkVideoSettings(r, w, h)) << rule.name;
        rule.change(r);
        EXPECT_FALSE(checkVideoSettings(r, w, h)) << rule.name;
    }
}

// Widths step by one macroblock of 16: 736 is one past the 720 allowed at the preset's level 8,
// and 1456 is one past the 1440 allowed at level 6.
TEST(SettingsCheck, LevelLimitsThePictureSize) {
    SettingsRecord r = preset(kMpeg2);
    EXPECT_FALSE(checkVideoSettings(r, 736, 576));
    r.level = 6;
    EXPECT_TRUE(checkVideoSettings(r, 1440, 1088));
    EXPECT_FALSE(checkVideoSettings(r, 1456, 1088));
}

// The sizes the headers can hold: MPEG-1's 12-bit fields and 175 slice rows,
// the largest MPEG-2 level; the disc presets keep their own sizes.
TEST(SettingsCheck, PictureSizeFitsTheHeaders) {
    struct Case {
        int type, width, height;
        bool fits;
    };
    // 2800 lines are 175 rows of 16 and 2816 are 176; 4095 is the largest 12-bit value. For
    // MPEG-2, 1936 and 1168 are one macroblock past 1920 and 1152.
    const Case cases[] = {
        {kMpeg1, 4095, 64, true},    {kMpeg1, 4096, 64, false},  {kMpeg1, 64, 2800, true},
        {kMpeg1, 64, 2816, false},   {kMpeg1, 0, 64, false},     {kMpeg2, 1920, 1152, true},
        {kMpeg2, 1936, 1088, false}, {kMpeg2, 720, 1168, false}, {kVideoCd, 352, 288, true},
        {kDvd, 720, 576, true},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(checkPictureSize(preset(c.type), c.width, c.height, &why), c.fits)
            << c.type << " " << c.width << "x" << c.height;
        // A reason must be given exactly when the size is refused.
        EXPECT_EQ(why.empty(), c.fits) << why;
        if (!c.fits) {
            // The full check must refuse what the size check refuses. The reverse does not hold:
            // 1920x1152 fits the headers, but the MPEG-2 preset's level allows far less, so
            // nothing is claimed for sizes that fit.
            EXPECT_FALSE(checkVideoSettings(preset(c.type), c.width, c.height));
        }
    }
}

TEST(SettingsCheck, AudioRules) {
    const std::function<void(SettingsRecord&)> breaks[] = {
        [](auto& r) { r.audioLayer = 3; },        [](auto& r) { r.psychoacousticModel = 0; },
        [](auto& r) { r.audioBitRateIndex = 15; }, [](auto& r) { r.audioEmphasis = 2; },
        [](auto& r) { r.audioPrivateBit = 2; },    [](auto& r) { r.audioErrorProtection = -1; },
        [](auto& r) { r.audioCopyright = 2; },     [](auto& r) { r.audioOriginal = 2; },
    };
    // Each change starts from a fresh DVD preset, so one bad value alone must cause the refusal.
    for (const auto& change : breaks) {
        SettingsRecord r = preset(kDvd);
        change(r);
        EXPECT_FALSE(checkAudioSettings(r));
    }
    // The other accepted values, set together. Emphasis 3 passes although 2 is refused above, so
    // that rule cannot be replaced by a simple upper limit.
    SettingsRecord r = preset(kDvd);
    r.audioLayer = 1;
    r.psychoacousticModel = 1;
    r.audioEmphasis = 3;
    EXPECT_TRUE(checkAudioSettings(r));
}
