// The conversion modes of the engine that the GUI and kavelo-convert offer,
// numbered once: the MPEG preset types 0-4 and the two transcodes. And the
// one dispatch of a mode to the engine's facade.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "morvane.h"

namespace kavelo::modes {

enum ModeNumber : int32_t {
    kMpeg1 = 0,
    kVideoCd = 1,
    kMpeg2 = 2,
    kSuperVcd = 3,
    kDvd = 4,
    kAllToAvi = 100,
    kAllToDivx = 101
};

struct EngineMode {
    int32_t number;
    const char* presetName;  // kavelo-convert's --preset
    int32_t discKind;        // MorvaneDiscJob's kind of a disc of this mode; -1: none
};

inline constexpr EngineMode kEngineModes[] = {
    {kMpeg1, "mpeg1", -1}, {kVideoCd, "vcd", 1},     {kMpeg2, "mpeg2", -1}, {kSuperVcd, "svcd", 2},
    {kDvd, "dvd", 0},      {kAllToDivx, "divx", -1}, {kAllToAvi, "avi", -1}};

// The mode of a number or of a --preset name; null when there is none.
const EngineMode* modeOf(int32_t number);
const EngineMode* presetNamed(std::string_view name);

// DivX or AVI through the transcoder, not the MPEG job.
inline bool isTranscode(int32_t mode) { return mode == kAllToAvi || mode == kAllToDivx; }
// VideoCD, SuperVCD and DVD: the modes whose output follows the TV standard
// and that can make a disc.
inline bool isDiscMode(int32_t mode) {
    const EngineMode* m = modeOf(mode);
    return m && m->discKind >= 0;
}

struct ConversionStart {
    const char* input;
    const char* output;  // null: the engine's default name (MPEG modes)
    unsigned long previewWindow;
    MorvaneProgressCallback progress;
    int32_t userValue;
    int32_t tvStandard;  // 1 PAL, 0 NTSC (MPEG modes)
};

// Starts the mode's job: an MPEG mode selects its preset, runs afterPreset
// (settings the preset would reset) and calls ConvertToMpeg; the transcodes
// call ConvertToDivx or ConvertToAvi. The facade's answer.
bool startConversion(MorvaneEngine& engine, int32_t mode, const ConversionStart& start,
                     const std::function<void()>& afterPreset = {});

}  // namespace kavelo::modes
