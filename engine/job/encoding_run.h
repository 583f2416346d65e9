// The encoding run: set-up, file naming, settings checks and the stage order
// video -> audio -> multiplex over the run context (base/run_context.h).
#pragma once
#include <cstdint>
#include <string>

#include "base/run_context.h"

namespace morvane {

constexpr int32_t kRunSucceeded = 3;
constexpr int32_t kRunFailed = 2;

// Run entry: kRunSucceeded or kRunFailed.
int32_t runEncoding(const SourceCallTable* callbacks, RunRecord* record);

// Checks on a SettingsRecord; true when every rule holds. Otherwise *why (when
// given) names the first rule that failed and its limit.
bool checkVideoSettings(const SettingsRecord& s, int32_t horizontalSize, int32_t verticalSize,
                        std::string* why = nullptr);
bool checkAudioSettings(const SettingsRecord& s, std::string* why = nullptr);
// The picture size against what the preset's headers can say: MPEG-1 has
// 12-bit size fields and at most 175 slice rows (4095x2800); MPEG-2 has the
// High level's 1920x1152 at most. Checked before a job starts.
bool checkPictureSize(const SettingsRecord& s, int32_t horizontalSize, int32_t verticalSize,
                      std::string* why = nullptr);
bool checkProfileAndLevel(const SettingsRecord& s, int32_t horizontalSize, int32_t verticalSize,
                          std::string* why = nullptr);

}  // namespace morvane
