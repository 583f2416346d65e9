// The information files of a DVD: VIDEO_TS.IFO (the video manager: first
// play, the title search pointers, the title set attributes and, for several
// title sets, the menu chains that lead from one set to the next) and a
// VTS_nn_0.IFO per title set (program chains, cells, chapters, time and
// address maps). Each is a whole number of sectors; its BUP is a byte copy.
#pragma once
#include <cstdint>
#include <vector>

#include "disc/dvd/title_set.h"

namespace morvane {

using IfoBytes = std::vector<uint8_t>;

IfoBytes makeTitleSetIfo(const TitleSetPlan& set);
// setIfos: the title sets' IFOs, in order.
IfoBytes makeManagerIfo(const DiscPlan& disc, const std::vector<IfoBytes>& setIfos);

// The title set attributes of a title (its video and audio attribute bytes):
// titles with equal values can share a title set.
uint64_t titleSetAttributes(const TitleScan& scan);

}  // namespace morvane
