// The menus' pictures and programs: each page drawn (thumbnails from the
// titles' programs), coded by the MPEG job as a still picture with silence
// in the disc's sound, and given its highlight subpicture; then the menu
// VOBs copied out with each navigation pack's highlight information.
#pragma once
#include <string>
#include <vector>

#include "disc/disc_request.h"
#include "disc/dvd/dvd_output.h"
#include "disc/dvd/title_set.h"

namespace morvane {

// Makes every page's program in `workFolder` and places the pages in their
// domain's VOBs. False, with a message posted, on a failure.
bool makeMenuPrograms(DiscPlan& disc, const DiscRequest& request,
                      const std::vector<DiscTitle>& titles, const std::string& workFolder);

// Removes the page programs of every menu (after a measurement).
void removeMenuPrograms(const DiscPlan& disc);

// Writes a domain's menu VOB; the page programs go as they are copied.
bool copyMenuVobs(DvdOutput& out, const MenuDomain& menu);

// The names on the menus: the disc's (the request's, else the output's name)
// and each title's (its file's title tag, else its file name).
MenuNames menuNames(const DiscRequest& request);

}  // namespace morvane
