// The DVD side of the disc job: the plan that fits the titles to the disc,
// each title's settings, and the authoring of the VIDEO_TS structure.
#pragma once
#include <string>
#include <vector>

#include "base/settings_record.h"
#include "disc/disc_files.h"
#include "disc/disc_request.h"

namespace morvane {

struct DvdPlan {
    double videoBitRate = 0;    // average video rate that fills the disc; 0: the preset's rule fits
    bool fits = true;           // false: below the lowest rate a DVD title may have
    double longestSeconds = 0;  // with !fits: the longest total that would fit
};

// Plans the video rate from the titles' durations (seconds) and the request.
DvdPlan planDvd(const DiscRequest& request, const std::vector<double>& seconds);

// The rate that fills what is left of the disc (usedBytes went to the titles
// before `first`) with the titles from `first` on; so each title corrects
// what the ones before it missed.
double planRemainingRate(const DiscRequest& request, const std::vector<double>& seconds,
                         size_t first, double usedBytes);

// A title's settings after the DVD preset: the video rate (0: the preset's
// rule) for a title of that many seconds, and the sound.
void prepareDvdTitle(SettingsRecord& settings, const DiscRequest& request, double videoBitRate,
                     double seconds);

// True when `path` (a --menu-background) is empty or a picture the menus can
// show; else posts why. Checked before the titles are made.
bool checkMenuBackground(const std::string& path);

// Whether output names a disc image (it ends in ".iso") rather than a folder.
bool dvdImageWanted(const std::string& output);

// Writes request.output (a VIDEO_TS folder, or an ISO image for ".iso") from
// the titles' program files, which it may consume, staged in files to be
// moved into place with the whole disc. Progress through reportDiscProgress;
// posts the reason of a failure.
bool authorDvd(const DiscRequest& request, const std::vector<DiscTitle>& titles, DiscFiles& files);

}  // namespace morvane
