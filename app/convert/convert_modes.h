// What each of the eight conversion modes sets in the conversion dialog:
// title (the mode's menu entry), engine mode number, MOV switch, file filters
// and default output extension.
#pragma once
#include <QString>

#include "conversion_mode.h"
#include "conversion_modes.h"

namespace kavelo::convert {

struct ModeSpec {
    const char* title;  // e.g. "AVI to VCD"
    int convertMode;    // of conversion_modes.h; -1: stays as it was ("MOV to AVI")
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
