/*
 * Turns scanned titles into a disc plan. planDisc groups the titles into sets by attributes and
 * then has planTitleSet lay out each set, which gives the titles their sectors and numbers and
 * cuts them into chapters. The menus are planned last, over the finished sets.
 */
#include "disc/dvd/title_set.h"

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

// A title has at most 99 chapters.
constexpr size_t kMostChapters = 99;

// Needs at least one unit in the title. The minimum interval of one tick keeps the due times
// rising even for zero minutes.
void cutChapters(TitlePlan& title, double chapterMinutes) {
    const std::vector<Vobu>& vobus = title.scan.vobus;
    const int64_t interval = std::max<int64_t>(1, std::llround(chapterMinutes * 60 * 90000));
    const int64_t origin = vobus.front().startPts;
    title.cells.clear();
    CellPlan cell;
    // Stops at 98 finished cells, so the rest of the title becomes the 99th.
    for (size_t i = 1; i < vobus.size() && title.cells.size() + 1 < kMostChapters; ++i) {
        // Due times count from the title's start, so a chapter that begins late at a unit boundary
        // does not delay the ones after it.
        const int64_t due = origin + interval * int64_t(title.cells.size() + 1);
        if (vobus[i].startPts < due) continue;
        cell.lastVobu = i - 1;
        title.cells.push_back(cell);
        cell.firstVobu = i;
    }
    cell.lastVobu = vobus.size() - 1;
    title.cells.push_back(cell);
    for (CellPlan& c : title.cells) {
        c.startPts = vobus[c.firstVobu].startPts;
        c.endPts = vobus[c.lastVobu].endPts;
    }
}

}  // namespace

void planTitleSet(TitleSetPlan& set, double chapterMinutes) {
    int64_t sector = 0;
    // VOB ids start at 1 in each set.
    int32_t vobId = 1;
    for (TitlePlan& title : set.titles) {
        title.firstSector = sector;
        title.vobId = vobId++;
        sector += title.scan.sectors;
        cutChapters(title, chapterMinutes);
    }
    set.vobSectors = sector;
}

void planDisc(DiscPlan& disc, const std::vector<TitleScan>& scans,
              const std::vector<uint64_t>& attributes, double chapterMinutes) {
    std::vector<uint64_t> setAttributes;
    disc.sets.clear();
    disc.titles.clear();
    for (size_t i = 0; i < scans.size(); ++i) {
        // Looks for a set with the same attributes; s ends at the size when there is none.
        size_t s = 0;
        while (s < setAttributes.size() && setAttributes[s] != attributes[i]) ++s;
        if (s == setAttributes.size()) {
            setAttributes.push_back(attributes[i]);
            disc.sets.emplace_back();
        }
        TitlePlan title;
        title.scan = scans[i];
        title.input = i;
        // Taken before the push below, so the size is the new title's index.
        disc.titles.push_back({s, disc.sets[s].titles.size()});
        disc.sets[s].titles.push_back(std::move(title));
    }
    for (TitleSetPlan& set : disc.sets) planTitleSet(set, chapterMinutes);
    planMenus(disc, {}, false);
}

// Cells follow each other without gaps, so the first one that ends at or after the unit holds it.
// An index past the end gives the last cell.
int32_t cellOf(const TitlePlan& title, size_t vobu) {
    for (size_t c = 0; c < title.cells.size(); ++c)
        if (vobu <= title.cells[c].lastVobu) return static_cast<int32_t>(c + 1);
    return static_cast<int32_t>(title.cells.size());
}

}  // namespace morvane
