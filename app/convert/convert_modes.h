// The eight conversion modes of the conversion dialog: title, engine mode
// number, MOV switch, file filters and default output extension.
#pragma once
#include <QString>

namespace kavelo::convert {

enum class DialogMode { AviToMpg1, AviToMpg2, AviToVcd, AviToDvd, AviToSvcd, AllToDivx, AllToAvi, MovToAvi };

constexpr int kModeAllToAvi = 100;
constexpr int kModeAllToDivx = 101;

struct ModeSpec {
    const char* title;
    int convertMode;  // -1: the mode number stays as it was ("MOV to AVI")
    bool movMode;
    const char* inputFilter;   // "description|pattern|..." pairs
    const char* outputFilter;
    const char* defaultExtension;
};

const ModeSpec& modeSpec(DialogMode mode);

// "desc|pattern|desc|pattern" as Qt name filters ("desc (pattern)" joined by
// ";;"); patterns match either letter case, as they do on the design's platform.
QString qtNameFilters(const char* pairs);

}  // namespace kavelo::convert
