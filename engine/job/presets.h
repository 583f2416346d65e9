// The ten output presets: five types (0 MPEG-1, 1 VideoCD, 2 MPEG-2,
// 3 SuperVCD, 4 DVD), each for PAL (tvStandard non-zero) and NTSC (0).
#pragma once
#include <cstdint>

#include "base/settings_record.h"

namespace morvane {

// Writes the whole record for type and tvStandard; any other type leaves it
// unchanged. audioMode follows the input's stereo flag.
void applyPreset(SettingsRecord& record, int32_t type, int32_t tvStandard, int32_t stereo = 1);

int32_t horizontalFCode(int32_t searchRange, const SettingsRecord& record);
int32_t verticalFCode(int32_t searchRange, const SettingsRecord& record);

// frame_rate_code 1..8 -> frames per second; 0 for anything else.
double standardFrameRate(int32_t frameRateCode);

}  // namespace morvane
