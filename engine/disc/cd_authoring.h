// The seam where VideoCD and SuperVCD images plug into the disc job. The disc
// job runs the MPEG job of every title with the kind's preset, then hands the
// titles' program files to authorCdImage. Implemented in disc/cd/.
#pragma once
#include <vector>

#include "base/settings_record.h"
#include "disc/disc_request.h"

namespace morvane {

// Adjusts a title's settings after the kind's preset (VideoCD or SuperVCD,
// the request's TV standard) has been applied, before its MPEG job runs.
void prepareCdTitle(SettingsRecord& settings, const DiscRequest& request);

// False (message posted) when a disc of the request's size cannot hold even
// one GOP of a track; settings: the kind's preset. A CD's rate is the
// preset's, so this is known before any title is coded.
bool cdHoldsATrack(const DiscRequest& request, const SettingsRecord& settings);

// Bytes of a title of `seconds` at the preset's rates, in the image (the
// program file takes a little less).
double cdTitleBytes(const SettingsRecord& settings, double seconds);

// Writes the image named by request.output from the titles' program files.
// Reports its progress through reportDiscProgress (disc/disc_progress.h) and
// stops when that returns false; posts the reason of a failure (postMessage).
// The program files belong to the disc job, which removes them afterwards;
// whatever the image writer made is its own to remove on failure.
bool authorCdImage(const DiscRequest& request, const std::vector<DiscTitle>& titles);

}  // namespace morvane
