// The DVD side of the disc job: the plan that fits the titles to the disc,
// each title's settings, and the authoring of the VIDEO_TS structure.
#pragma once
#include <cstdint>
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
    double discBytes = 0;       // what the disc is expected to take, up to its size
};

// Bytes of the disc: its size, or a DVD-5's.
int64_t dvdDiscBytes(const DiscRequest& request);

// Plans the video rate from the titles' durations (seconds) and the request.
DvdPlan planDvd(const DiscRequest& request, const std::vector<double>& seconds);

// The rate that fills what is left of the disc (usedBytes went to the titles
// before `first`) with the titles from `first` on; so each title corrects
// what the ones before it missed.
double planRemainingRate(const DiscRequest& request, const std::vector<double>& seconds,
                         size_t first, double usedBytes);

// A title as the fit measures it.
struct FitTitle {
    double seconds = 0;
    double rate = 0;         // the video rate it is coded at; 0: the preset's rule
    double matrixScale = 1;  // its quantiser matrices against the preset's (over 1: coarser)
    int64_t bytes = 0;       // its program file as written
    bool eightBitDc = false;  // intra DC terms in 8 bits, once its matrices were far coarser
    bool again = false;      // set by correctFit: to be coded again at rate and matrixScale
    // The coding before, once correctFit has asked for another.
    double lastRate = 0, lastScale = 0;
    int64_t lastBytes = 0;
    bool lastEightBitDc = false;
};

enum class FitVerdict { Fits, CodeAgain, Overflows };

// Checks the disc the titles make (imageBytes: the whole image) against its
// size. Fits: within the disc, and at 95 % of it or as full as the rates
// allow. CodeAgain: the titles that missed their share are marked with a
// corrected rate (and, when the coarsest quantiser could not bring a title
// down to its rate, coarser matrices). Overflows: nothing left to lower.
FitVerdict correctFit(const DiscRequest& request, std::vector<FitTitle>& titles,
                      int64_t imageBytes);

// The seconds of such titles that fit the disc, at the bytes per second they took.
double secondsThatFit(const DiscRequest& request, const std::vector<FitTitle>& titles,
                      int64_t imageBytes);

// Sets a title's matrices to the preset's scaled by fit.matrixScale (files
// written in `folder`; nothing for a scale of 1) and its intra DC precision.
// The reason of a failure, or empty.
std::string scaleQuantisation(SettingsRecord& settings, const std::string& folder,
                              const FitTitle& fit);

// A title's settings after the DVD preset: the video rate (0: the preset's
// rule) for a title of that many seconds, and the sound.
void prepareDvdTitle(SettingsRecord& settings, const DiscRequest& request, double videoBitRate,
                     double seconds);

// Bytes of the image the titles' program files make (-1, with a message
// posted, when one cannot be read), menus aside: they are made at the
// authoring. It reads the files and leaves them.
int64_t dvdImageBytes(const DiscRequest& request, const std::vector<DiscTitle>& titles);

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
