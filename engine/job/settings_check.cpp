// Checks of a settings record before the stages run: the video rules, the
// MPEG-2 profile and level rules and the audio rules.
#include <cstdint>

#include "job/encoding_run.h"

namespace morvane {
namespace {

struct LevelLimits {
    int32_t level, fCodeX, fCodeY, width, height;
    double samplesPerSecond, bitRate;
    int32_t vbvBufferSize;
};

constexpr LevelLimits kLevels[] = {
    {4, 9, 5, 1920, 1152, 62668800, 80e6, 597},
    {6, 9, 5, 1440, 1152, 47001600, 60e6, 448},
    {8, 8, 5, 720, 576, 10368000, 15e6, 112},
    {10, 7, 4, 352, 288, 3041280, 4e6, 29},
};

const LevelLimits* limitsOf(int32_t level) {
    for (const auto& l : kLevels)
        if (l.level == level) return &l;
    return nullptr;
}

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool colourCode(int32_t v) { return inRange(v, 1, 7) && v != 3; }

// Calls f(fCodeX, fCodeY, rangeX, rangeY) for every motionTable vector set in use:
// the forward half of each distance below M, the backward half from the second on.
template <typename F>
bool allUsedVectors(const SettingsRecord& s, F f) {
    for (int32_t i = 0; i < s.M && i < 16; ++i) {
        const int32_t* e = s.motionTable[i];
        if (!f(e[0], e[1], e[2], e[3])) return false;
        if (i > 0 && !f(e[4], e[5], e[6], e[7])) return false;
    }
    return true;
}

bool checkMotionTable(const SettingsRecord& s) {
    const int32_t maxFCode = isMpeg2(s) ? 9 : 7;
    return allUsedVectors(s, [&](int32_t fx, int32_t fy, int32_t rx, int32_t ry) {
        return inRange(fx, 1, maxFCode) && inRange(fy, 1, maxFCode) && rx > 0 && ry > 0 &&
               rx <= (4 << fx) - 1 && ry <= (4 << fy) - 1;
    });
}

bool checkConstrainedParameters(const SettingsRecord& s, int32_t h, int32_t v) {
    const int32_t macroblocks = ((h + 15) / 16) * ((v + 15) / 16);
    if (h > 768 || v > 576 || macroblocks > 396) return false;
    if (macroblocks * s.frameRate > 9900 || s.frameRate > 30) return false;
    return allUsedVectors(s, [](int32_t fx, int32_t fy, int32_t, int32_t) {
        return fx <= 4 && fy <= 4;
    });
}

bool checkMpeg1Syntax(const SettingsRecord& s) {
    if (s.progressiveSequence != 1 || s.chromaFormat != 1 || s.intraDcPrecision != 0) return false;
    for (int t = 0; t < 3; ++t)
        if (s.qScaleType[t] || s.intraVlcFormat[t] || s.alternateScan[t]) return false;
    return true;
}

bool checkFrameStructure(const SettingsRecord& s) {
    if (s.progressiveSequence == 1 && s.progressiveFrame != 1) return false;
    if (s.progressiveFrame == 1) {
        if (s.fieldPictures != 0) return false;
        for (int t = 0; t < 3; ++t)
            if (s.framePredFrameDct[t] != 1) return false;
    } else if (s.repeatFirstField != 0) {
        return false;
    }
    if (s.progressiveSequence == 1 && s.repeatFirstField == 0 && s.topFieldFirst != 0) return false;
    return true;
}

}  // namespace

bool checkProfileAndLevel(const SettingsRecord& s, int32_t h, int32_t v) {
    const bool high = s.profile == 1, main = s.profile == 4, simple = s.profile == 5;
    const LevelLimits* lim = limitsOf(s.level);
    if (!(high || main || simple) || !lim) return false;
    if (high && s.level == 10) return false;
    if (simple && s.level != 8) return false;
    if (simple && s.M != 1) return false;
    if (high ? !inRange(s.chromaFormat, 1, 2) : s.chromaFormat != 1) return false;
    if (!high && s.repeatFirstField) {
        if (s.frameRateCode <= 2) return false;
        if (s.progressiveSequence && s.frameRateCode <= 6) return false;
    }
    if (s.intraDcPrecision == 3 && !high) return false;
    if (s.frameRateCode > 5 && s.level != 4 && s.level != 6) return false;
    const bool vectorsFit = allUsedVectors(s, [&](int32_t fx, int32_t fy, int32_t, int32_t) {
        return fx <= lim->fCodeX && fy <= lim->fCodeY;
    });
    if (!vectorsFit || h > lim->width || v > lim->height) return false;
    if (static_cast<double>(h) * v * s.frameRate > lim->samplesPerSecond) return false;
    return s.bitRate <= lim->bitRate && s.vbvBufferSize <= lim->vbvBufferSize;
}

bool checkVideoSettings(const SettingsRecord& s, int32_t h, int32_t v) {
    const bool mpeg2 = isMpeg2(s);
    if (!inRange(s.N, 1, 32) || !inRange(s.M, 1, 16) || s.N % s.M != 0) return false;
    if (!inRange(s.aspectRatioCode, 1, mpeg2 ? 4 : 14)) return false;
    if (!inRange(s.frameRateCode, 1, 8)) return false;
    if (!(s.bitRate > 0) || s.bitRate > (mpeg2 ? 429496729200.0 : 104857200.0)) return false;
    if (!inRange(s.vbvBufferSize, 1, mpeg2 ? 262143 : 1023)) return false;
    if (!inRange(s.chromaFormat, 1, 3) || !inRange(s.videoFormat, 0, 4)) return false;
    if (!colourCode(s.colourPrimaries) || !colourCode(s.transferCharacteristics) ||
        !colourCode(s.matrixCoefficients))
        return false;
    if (!inRange(s.displayHorizontalSize, 0, 16383) || !inRange(s.displayVerticalSize, 0, 16383))
        return false;
    if (!inRange(s.intraDcPrecision, 0, 3) || !checkMotionTable(s)) return false;
    if (!mpeg2 && s.constrainedParameters && !checkConstrainedParameters(s, h, v)) return false;
    if (mpeg2 ? !checkProfileAndLevel(s, h, v) || s.constrainedParameters : !checkMpeg1Syntax(s))
        return false;
    return checkFrameStructure(s);
}

bool checkAudioSettings(const SettingsRecord& s) {
    return inRange(s.audioLayer, 1, 2) && inRange(s.psychoacousticModel, 1, 2) &&
           inRange(s.audioBitRateIndex, 0, 14) &&
           (s.audioEmphasis == 0 || s.audioEmphasis == 1 || s.audioEmphasis == 3) &&
           inRange(s.audioPrivateBit, 0, 1) && inRange(s.audioErrorProtection, 0, 1) &&
           inRange(s.audioCopyright, 0, 1) && inRange(s.audioOriginal, 0, 1);
}

}  // namespace morvane
