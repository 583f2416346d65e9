// The seam where VideoCD and SuperVCD images plug into the disc job. The disc
// job runs the MPEG job of every title with the kind's preset, then hands the
// titles' program files to authorCdImage. Implemented in disc/cd/.
#pragma once
#include <string>
#include <vector>

#include "base/settings_record.h"
#include "disc/disc_files.h"
#include "disc/disc_request.h"

namespace morvane {

// Adjusts a title's settings after the kind's preset (VideoCD or SuperVCD,
// the request's TV standard) has been applied, before its MPEG job runs.
void prepareCdTitle(SettingsRecord& settings, const DiscRequest& request);

// Every name the images of output may take: NAME.cue and NAME.bin, and
// NAME-n.cue and NAME-n.bin of a film split over CDs (n up to 99; a later
// one is still never written over without leave, at the final move).
std::vector<std::string> cdImageNames(const std::string& output);
// Why a .bin of output cannot be named in a cue sheet (a quote mark or a
// control character); empty when it can.
std::string cueNameProblem(const std::string& output);

// Writes the images named by request.output from the titles' program files,
// each .bin and .cue staged in files to be moved into place with the rest of
// the disc. Reports its progress through reportDiscProgress (disc/disc_progress.h)
// and stops when that returns false; posts the reason of a failure (postMessage).
bool authorCdImage(const DiscRequest& request, const std::vector<DiscTitle>& titles,
                   DiscFiles& files);

}  // namespace morvane
