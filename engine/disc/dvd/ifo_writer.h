// The information files of a one-title-set DVD: VIDEO_TS.IFO (the video
// manager: first play and the title search pointers) and VTS_01_0.IFO (the
// title set: program chains, cells, chapters, time and address maps). Each
// is a whole number of sectors; its BUP is a byte copy.
#pragma once
#include <cstdint>
#include <vector>

#include "disc/dvd/title_set.h"

namespace morvane {

using IfoBytes = std::vector<uint8_t>;

IfoBytes makeTitleSetIfo(const TitleSetPlan& set);
IfoBytes makeManagerIfo(const TitleSetPlan& set);

}  // namespace morvane
