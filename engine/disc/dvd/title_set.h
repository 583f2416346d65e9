// The plan of a DVD title set: its titles in order, each a VOB of the title
// set's VOBs, cut into chapters of one cell each at video object units.
#pragma once
#include <cstdint>
#include <vector>

#include "disc/dvd/vob_scan.h"

namespace morvane {

struct CellPlan {
    size_t firstVobu = 0, lastVobu = 0;  // indices in the title's units
    int64_t startPts = 0, endPts = 0;
};

struct TitlePlan {
    TitleScan scan;
    int64_t firstSector = 0;  // within the title set's VOBs
    int32_t vobId = 1;
    std::vector<CellPlan> cells;  // one per chapter
};

struct TitleSetPlan {
    std::vector<TitlePlan> titles;
    int64_t vobSectors = 0;
};

// Places the titles one after the other and cuts each into chapters every
// chapterMinutes from its start.
void planTitleSet(TitleSetPlan& set, int32_t chapterMinutes);

// The cell of a title that holds unit `vobu` (1-based id).
int32_t cellOf(const TitlePlan& title, size_t vobu);

}  // namespace morvane
