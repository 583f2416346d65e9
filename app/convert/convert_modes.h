// What each of the eight conversion modes sets in the conversion dialog:
// engine mode number, MOV switch, file filters and default output extension
// (the title is the mode's menu entry).
#pragma once
#include <QString>

#include "conversion_mode.h"

namespace kavelo::convert {

constexpr int kModeAllToAvi = 100;
constexpr int kModeAllToDivx = 101;
constexpr int kModeVideoCd = 1;  // the engine's VideoCD preset
constexpr int kModeSuperVcd = 3;
constexpr int kModeDvd = 4;

struct ModeSpec {
    int convertMode;  // -1: the mode number stays as it was ("MOV to AVI")
    bool movMode;
    const char* inputFilter;  // "description|pattern|..." pairs
    const char* outputFilter;
    const char* defaultExtension;
};

const ModeSpec& modeSpec(plovex::ConversionMode mode);

// "desc|pattern|desc|pattern" as Qt name filters ("desc (pattern)" joined by
// ";;"); patterns match either letter case, as they do on the design's platform.
QString qtNameFilters(const char* pairs);

}  // namespace kavelo::convert
