// The plan of a DVD: its title sets, each holding the titles of one set of
// attributes in input order, each title a VOB of its set's VOBs, cut into
// chapters of one cell each at video object units.
#pragma once
#include <cstdint>
#include <vector>

#include "disc/dvd/menu_plan.h"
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
    size_t input = 0;             // the title's number on the disc, from 0
    std::vector<uint64_t> preCommands;
    std::vector<uint64_t> postCommands;  // what follows the title
};

struct TitleSetPlan {
    std::vector<TitlePlan> titles;
    int64_t vobSectors = 0;
    MenuDomain menu;  // the root menu: the titles' chapters
};

struct DiscPlan {
    std::vector<TitleSetPlan> sets;
    struct Place {
        size_t set = 0, title = 0;  // indices in sets and in its titles
    };
    std::vector<Place> titles;  // in the disc's order
    // The manager's menu program chains: chain k + 1 jumps to title k + 1
    // (a disc of several title sets needs them), then the title menu's.
    MenuDomain menu;
};

// Places the titles one after the other and cuts each into chapters every
// chapterMinutes from its start.
void planTitleSet(TitleSetPlan& set, double chapterMinutes);

// Sorts the titles into title sets by `attributes` (titles with the same
// value share one, the sets in the order of their first titles), plans each
// set, and links every title to the next one, the last ending the playback
// (planMenus may plan menus instead).
void planDisc(DiscPlan& disc, const std::vector<TitleScan>& scans,
              const std::vector<uint64_t>& attributes, double chapterMinutes);

// The cell (its 1-based id) of a title that holds unit `vobu` (an index).
int32_t cellOf(const TitlePlan& title, size_t vobu);

}  // namespace morvane
