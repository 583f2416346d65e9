// Fit by measurement: a DVD's titles are coded at the planned rates, the disc
// they make is measured, and the titles that missed their share are coded
// again until it fits; and the checks before a disc job starts (the longest
// video that fits, the free space).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disc/disc_request.h"
#include "disc/dvd_authoring.h"

namespace morvane {

// Codes title `index` at the fit's rate and matrices into titles[index].program.
using CodeTitle = std::function<bool(size_t index, const FitTitle& fit)>;

// Codes every title once, each at what the titles before it left of the
// disc, then measures the disc and codes again what missed, a few passes at
// most. False when a title failed or was stopped, or (message posted) when
// the disc cannot be made to fit.
bool codeDvdToFit(const DiscRequest& request, const DvdPlan& plan, std::vector<DiscTitle>& titles,
                  const CodeTitle& code);

// "The titles do not fit the disc: at most H:MM:SS of video fits on it."
void postLongestThatFits(double seconds);

// What a disc job expects to write: the disc, and its longest title's share.
struct DiscBytes {
    double disc = 0, longestTitle = 0;
};

// False (message posted) when the file systems of the work folder and the
// output clearly lack the room for the disc job: the titles' program files
// take about the disc's bytes, and so does the disc. On one file system a
// DVD's files give their space back as the disc is written, but its longest
// title's may be written anew beside the others; a CD's stay until its image
// is written.
bool enoughFreeSpace(const DiscRequest& request, const std::string& workFolder,
                     const DiscBytes& bytes);

}  // namespace morvane
