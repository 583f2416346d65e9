// Checks of a settings record before the stages run: the video rules, the
// MPEG-2 profile and level rules and the audio rules.
#include <cstdint>
#include <cstdio>
#include <string>

#include "job/encoding_run.h"

namespace morvane {
namespace {

// Upper bounds of one MPEG-2 level, each inclusive because checkLevelLimits refuses only values
// above them. The level member is the code stored in the settings record.
struct LevelLimits {
    int32_t level, fCodeX, fCodeY, width, height;
    double samplesPerSecond, bitRate;
    int32_t vbvBufferSize;
};

// The High level must stay first, since checkPictureSize takes its size limit from row 0. Main's
// sample rate is exactly 720 * 576 * 25 = 10368000, so full-size PAL just fits.
constexpr LevelLimits kLevels[] = {
    {4, 9, 5, 1920, 1152, 62668800, 80e6, 597},
    {6, 9, 5, 1440, 1152, 47001600, 60e6, 448},
    {8, 8, 5, 720, 576, 10368000, 15e6, 112},
    {10, 7, 4, 352, 288, 3041280, 4e6, 29},
};

// Gives null for an unknown level code; checkProfileAndLevel tests for that before it uses the
// result.
const LevelLimits* limitsOf(int32_t level) {
    for (const auto& l : kLevels)
        if (l.level == level) return &l;
    return nullptr;
}

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// Code 3 is reserved in the MPEG-2 colour description tables, hence the gap.
bool colourCode(int32_t v) { return inRange(v, 1, 7) && v != 3; }

// Any code other than 4, 6 or 8 is named Low, so it should be used after limitsOf has accepted the
// level.
const char* levelName(int32_t level) {
    return level == 4 ? "High" : level == 6 ? "High 1440" : level == 8 ? "Main" : "Low";
}

// Records why a check failed (the first rule that did) and returns false.
template <typename... Args>
bool refuse(std::string* why, const char* format, Args... args) {
    // A null pointer means the caller wants no text. A string that already holds something is left
    // alone, so it must be empty on entry to receive a reason.
    if (why && why->empty()) {
        char text[256];
        // Text longer than 255 characters is cut, not overrun.
        std::snprintf(text, sizeof text, format, args...);
        *why = text;
    }
    // The constant false lets callers write "return refuse(...)" or "ok || refuse(...)".
    return false;
}

// Calls f(fCodeX, fCodeY, rangeX, rangeY) for every motionTable vector set in use:
// the forward half of each distance below M, the backward half from the second on.
template <typename F>
bool allUsedVectors(const SettingsRecord& s, F f) {
    // The bound of 16 limits the rows read even when M has not been checked. With M 3 it visits
    // five sets: row 0 forward, then both halves of rows 1 and 2.
    for (int32_t i = 0; i < s.M && i < 16; ++i) {
        const int32_t* e = s.motionTable[i];
        if (!f(e[0], e[1], e[2], e[3])) return false;
        if (i > 0 && !f(e[4], e[5], e[6], e[7])) return false;
    }
    return true;
}

bool checkMotionTable(const SettingsRecord& s, std::string* why) {
    const int32_t maxFCode = isMpeg2(s) ? 9 : 7;
    const bool ok = allUsedVectors(s, [&](int32_t fx, int32_t fy, int32_t rx, int32_t ry) {
        // The f_codes are tested before they are used as shift counts. A range then has to fit its
        // code: 9 passes with f_code 2, which reaches 15, but not with f_code 1, which reaches 7.
        return inRange(fx, 1, maxFCode) && inRange(fy, 1, maxFCode) && rx > 0 && ry > 0 &&
               rx <= (4 << fx) - 1 && ry <= (4 << fy) - 1;
    });
    return ok ||
           refuse(why, "a motion search range or f_code is outside its limits (f_code 1 to %d)",
                  maxFCode);
}

bool checkConstrainedParameters(const SettingsRecord& s, int32_t h, int32_t v, std::string* why) {
    // Partly covered macroblocks count as whole ones. 352x288 gives 22 * 18 = 396, just within the
    // limit, while 353x288 gives 23 * 18 = 414 and is refused.
    const int32_t macroblocks = ((h + 15) / 16) * ((v + 15) / 16);
    const char* rule = "MPEG-1 constrained parameters";
    if (h > 768 || v > 576)
        return refuse(why, "a %dx%d picture is over the 768x576 of %s", h, v, rule);
    if (macroblocks > 396)
        return refuse(why, "a %dx%d picture has %d macroblocks, over the 396 of %s", h, v,
                      macroblocks, rule);
    // 396 macroblocks at 25 frames/s make exactly 9900 and pass; at 30000/1001 they do not, but
    // the 330 of 352x240 do.
    if (macroblocks * s.frameRate > 9900)
        return refuse(why, "%.0f macroblocks per second are over the 9900 of %s",
                      macroblocks * s.frameRate, rule);
    // Needed besides the macroblock rate, because small pictures stay under that: 176x144 at 50
    // frames/s is only 4950 macroblocks per second.
    if (s.frameRate > 30)
        return refuse(why, "%.3f frames/s is over the 30 of %s", s.frameRate, rule);
    const bool ok = allUsedVectors(
        s, [](int32_t fx, int32_t fy, int32_t, int32_t) { return fx <= 4 && fy <= 4; });
    return ok || refuse(why, "an f_code over 4 is outside %s", rule);
}

bool checkMpeg1Syntax(const SettingsRecord& s, std::string* why) {
    // MPEG-1 streams have no header fields for these choices, so each must hold the value that
    // MPEG-1 implies.
    bool ok = s.progressiveSequence == 1 && s.chromaFormat == 1 && s.intraDcPrecision == 0;
    for (int t = 0; t < 3; ++t)
        if (s.qScaleType[t] || s.intraVlcFormat[t] || s.alternateScan[t]) ok = false;
    return ok ||
           refuse(why, "MPEG-1 allows only progressive 4:2:0 pictures with MPEG-1 coding tools");
}

bool checkFrameStructure(const SettingsRecord& s, std::string* why) {
    // A progressive sequence may contain only progressive frames.
    bool ok = !(s.progressiveSequence == 1 && s.progressiveFrame != 1);
    // A progressive frame rules out field pictures and needs frame prediction in all three slots;
    // a non-progressive one may not repeat its first field.
    if (s.progressiveFrame == 1) {
        if (s.fieldPictures != 0) ok = false;
        for (int t = 0; t < 3; ++t)
            if (s.framePredFrameDct[t] != 1) ok = false;
    } else if (s.repeatFirstField != 0) {
        ok = false;
    }
    // In a progressive sequence top_field_first has meaning only together with repeat_first_field,
    // where the pair tells how often the frame is shown.
    if (s.progressiveSequence == 1 && s.repeatFirstField == 0 && s.topFieldFirst != 0) ok = false;
    // Pulldown flags belong to progressive pictures of an interlaced sequence.
    if (s.pulldown != 0 && (s.progressiveFrame != 1 || s.progressiveSequence != 0)) ok = false;
    return ok ||
           refuse(why, "the progressive, field and top-field-first settings contradict each other");
}

// Expects lim to be the row for s.level, since the messages take the level's name from the record
// and the numbers from lim.
bool checkLevelLimits(const SettingsRecord& s, const LevelLimits& lim, int32_t h, int32_t v,
                      std::string* why) {
    const char* level = levelName(s.level);
    const bool vectorsFit = allUsedVectors(s, [&](int32_t fx, int32_t fy, int32_t, int32_t) {
        return fx <= lim.fCodeX && fy <= lim.fCodeY;
    });
    if (!vectorsFit)
        return refuse(why, "an f_code is over the %s level's %d/%d", level, lim.fCodeX, lim.fCodeY);
    if (h > lim.width || v > lim.height)
        return refuse(why, "a %dx%d picture is over the %s level's %dx%d", h, v, level, lim.width,
                      lim.height);
    // Converting to double before multiplying avoids integer overflow. 720x576 at 25 frames/s
    // equals Main's limit and passes; at 30000/1001 it is about 12.4 million and fails.
    if (static_cast<double>(h) * v * s.frameRate > lim.samplesPerSecond)
        return refuse(why, "%dx%d at %.3f frames/s is over the %s level's %.0f samples per second",
                      h, v, s.frameRate, level, lim.samplesPerSecond);
    if (s.bitRate > lim.bitRate)
        return refuse(why, "%.0f bit/s is over the %s level's %.0f bit/s", s.bitRate, level,
                      lim.bitRate);
    // The DVD and other MPEG-2 presets use 112, exactly Main's limit, so raising that default
    // needs a higher level.
    if (s.vbvBufferSize > lim.vbvBufferSize)
        return refuse(why, "a VBV buffer of %d is over the %s level's %d", s.vbvBufferSize, level,
                      lim.vbvBufferSize);
    return true;
}

}  // namespace

bool checkPictureSize(const SettingsRecord& s, int32_t h, int32_t v, std::string* why) {
    // MPEG-2 sizes are held to the High level's here whatever the record's level is;
    // checkLevelLimits applies the narrower bound later.
    const LevelLimits& high = kLevels[0];
    if (isMpeg2(s))
        return (inRange(h, 1, high.width) && inRange(v, 1, high.height)) ||
               refuse(why, "a %dx%d picture is over the High level's %dx%d", h, v, high.width,
                      high.height);
    // 12-bit size fields; slice start codes 0x01 to 0xAF give 175 macroblock rows.
    return (inRange(h, 1, 4095) && inRange(v, 1, 2800)) ||
           refuse(why, "a %dx%d picture is over the 4095x2800 that MPEG-1 headers can hold", h, v);
}

bool checkProfileAndLevel(const SettingsRecord& s, int32_t h, int32_t v, std::string* why) {
    const bool high = s.profile == 1, main = s.profile == 4, simple = s.profile == 5;
    const LevelLimits* lim = limitsOf(s.level);
    // Besides unknown codes this refuses High profile at Low level and Simple profile at any level
    // but Main. It also guarantees that lim is not null when it is dereferenced at the end.
    if (!(high || main || simple) || !lim || (high && s.level == 10) || (simple && s.level != 8))
        return refuse(why, "profile %d at level %d is not an MPEG-2 profile and level", s.profile,
                      s.level);
    if (simple && s.M != 1) return refuse(why, "the Simple profile allows no B pictures");
    // High also accepts chroma format 2, which is 4:2:2; Main and Simple are held to 1, 4:2:0.
    if (high ? !inRange(s.chromaFormat, 1, 2) : s.chromaFormat != 1)
        return refuse(why, "chroma format %d is not allowed in this profile", s.chromaFormat);
    // Codes 1 and 2 are the 24 frames/s family. A progressive sequence is barred up to code 6,
    // which leaves 60000/1001 and 60 frames/s.
    if (!high && (s.repeatFirstField || s.pulldown) &&
        (s.frameRateCode <= 2 || (s.progressiveSequence && s.frameRateCode <= 6)))
        return refuse(why, "repeat_first_field is not allowed at frame rate code %d",
                      s.frameRateCode);
    // The precision code counts up from 8 bits, so 3 means 11.
    if (s.intraDcPrecision == 3 && !high)
        return refuse(why, "11-bit intra DC precision needs the High profile");
    // Codes 6 to 8 are 50 frames/s and faster.
    if (s.frameRateCode > 5 && s.level != 4 && s.level != 6)
        return refuse(why, "frame rate code %d needs the High or High 1440 level", s.frameRateCode);
    return checkLevelLimits(s, *lim, h, v, why);
}

// Stops at the first broken rule, so why describes that one. Simple range checks come first,
// because the later checks take M, the codes and the sizes as plausible.
bool checkVideoSettings(const SettingsRecord& s, int32_t h, int32_t v, std::string* why) {
    const bool mpeg2 = isMpeg2(s);
    if (!checkPictureSize(s, h, v, why)) return false;
    if (!inRange(s.N, 1, 32)) return refuse(why, "the GOP length %d is outside 1 to 32", s.N);
    // M is range-checked before the remainder is taken, so a zero M is refused without a division
    // by zero.
    if (!inRange(s.M, 1, 16) || s.N % s.M != 0)
        return refuse(why, "the reference distance %d is outside 1 to 16 or does not divide %d",
                      s.M, s.N);
    if (!inRange(s.aspectRatioCode, 1, mpeg2 ? 4 : 14))
        return refuse(why, "aspect ratio code %d is outside 1 to %d", s.aspectRatioCode,
                      mpeg2 ? 4 : 14);
    if (!inRange(s.frameRateCode, 1, 8))
        return refuse(why, "frame rate code %d is outside 1 to 8", s.frameRateCode);
    // The largest value of the header's bit rate field times its unit of 400 bit/s: 30 bits for
    // MPEG-2, and 18 bits for MPEG-1, 262143 * 400 = 104857200.
    const double maxRate = mpeg2 ? 429496729200.0 : 104857200.0;
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!(s.bitRate > 0) || s.bitRate > maxRate)
        return refuse(why, "the bit rate %.0f bit/s is outside 1 to %.0f", s.bitRate, maxRate);
    // The size field has 18 bits in MPEG-2 and 10 bits in MPEG-1.
    if (!inRange(s.vbvBufferSize, 1, mpeg2 ? 262143 : 1023))
        return refuse(why, "VBV buffer size %d is outside 1 to %d", s.vbvBufferSize,
                      mpeg2 ? 262143 : 1023);
    if (!inRange(s.chromaFormat, 1, 3) || !inRange(s.videoFormat, 0, 4))
        return refuse(why, "chroma format %d or video format %d is unknown", s.chromaFormat,
                      s.videoFormat);
    if (!colourCode(s.colourPrimaries) || !colourCode(s.transferCharacteristics) ||
        !colourCode(s.matrixCoefficients))
        return refuse(why, "a colour description code is outside 1 to 7 or is 3");
    // The display size fields have 14 bits; zero is accepted here.
    if (!inRange(s.displayHorizontalSize, 0, 16383) || !inRange(s.displayVerticalSize, 0, 16383))
        return refuse(why, "the display size %dx%d is outside 0 to 16383", s.displayHorizontalSize,
                      s.displayVerticalSize);
    if (!inRange(s.intraDcPrecision, 0, 3))
        return refuse(why, "intra DC precision code %d is outside 0 to 3", s.intraDcPrecision);
    // Runs for both syntaxes and ties each range to its f_code; the constrained and level checks
    // after it only narrow the f_codes.
    if (!checkMotionTable(s, why)) return false;
    if (!mpeg2 && s.constrainedParameters && !checkConstrainedParameters(s, h, v, why))
        return false;
    if (mpeg2 && s.constrainedParameters)
        return refuse(why, "MPEG-2 has no constrained parameters flag");
    // Just one of the two syntax checks runs, and checkFrameStructure follows for either.
    if (mpeg2 ? !checkProfileAndLevel(s, h, v, why) : !checkMpeg1Syntax(s, why)) return false;
    return checkFrameStructure(s, why);
}

bool checkAudioSettings(const SettingsRecord& s, std::string* why) {
    // Emphasis 2 is reserved and bit rate index 15 is forbidden in MPEG audio headers, so both are
    // left out.
    const bool ok = inRange(s.audioLayer, 1, 2) && inRange(s.psychoacousticModel, 1, 2) &&
                    inRange(s.audioBitRateIndex, 0, 14) &&
                    (s.audioEmphasis == 0 || s.audioEmphasis == 1 || s.audioEmphasis == 3) &&
                    inRange(s.audioPrivateBit, 0, 1) && inRange(s.audioErrorProtection, 0, 1) &&
                    inRange(s.audioCopyright, 0, 1) && inRange(s.audioOriginal, 0, 1);
    return ok || refuse(why, "layer %d, model %d or bit rate index %d is outside its limits",
                        s.audioLayer, s.psychoacousticModel, s.audioBitRateIndex);
}

}  // namespace morvane
