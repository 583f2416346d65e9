/*
 * Turns planned menu pages into MPEG programs and later copies them into a domain's menu VOB. For
 * each page, makeDomain fetches thumbnails, draws the picture, codes it as a short still and
 * inserts the highlight subpicture, then adds up sector counts to place the page in its domain.
 * The results stay in the page plan (program path, scan, buttons, first sector), and copyMenuVobs
 * relies on them to fill the navigation packs, so makeMenuPrograms must succeed first. Coding goes
 * through the shared job settings and obeys the disc's cancel flag.
 */
#include "disc/dvd/menu_vobs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavformat/avformat.h>
}

#include "base/progress.h"
#include "container_source/stream_decoder.h"
#include "disc/disc_progress.h"
#include "disc/dvd/highlight.h"
#include "disc/dvd/menu_ifo.h"
#include "disc/dvd/nav_pack.h"
#include "disc/dvd/subpicture_packs.h"
#include "disc/dvd_authoring.h"
#include "disc/menu/menu_buttons.h"
#include "disc/menu/still_avi.h"
#include "disc/menu/thumbnails.h"
#include "job/conversion_job.h"
#include "job/encoding_run.h"
#include "job/job_state.h"
#include "job/presets.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A menu's picture lasts this many frames: one group of pictures, one unit.
constexpr int32_t kMenuFrames = 12;
constexpr uint32_t kLastPtm = 0xFFFFFFFF;

// Used for names taken from files, not for tags or a given disc title: "My_Film-2" becomes "My
// Film 2".
std::string spaced(std::string name) {
    for (char& c : name)
        if (c == '_' || c == '-') c = ' ';
    return name;
}

std::string titleTag(const std::string& input) {
    AVFormatContext* format = openContainer(input.c_str(), nullptr);
    if (!format) return {};
    const AVDictionaryEntry* e = av_dict_get(format->metadata, "title", nullptr, 0);
    // Copied before the container is closed, because the dictionary entry belongs to it. A missing
    // tag gives an empty string, as does a file that can't be opened, and menuNames then falls
    // back to the file name.
    std::string tag = e && e->value ? e->value : "";
    avformat_close_input(&format);
    return tag;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    // The buffer iterators leave the stream's state alone, so it is a failed open that gives false
    // here. An empty file counts as read, which is why callers check the size.
    return bool(in) || in.eof();
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing first brings out errors still held back by buffering, such as a full disk, before
    // success is reported.
    return bool(out.flush());
}

RgbPicture loadBackground(const std::string& path) {
    if (path.empty()) return {};
    std::vector<RgbPicture> p = grabThumbnails(path, {0}, 480);
    return p.empty() ? RgbPicture{} : p.front();
}

bool keepGoing(int32_t, int32_t) { return !discProgress().cancelled; }

// Codes the page's picture into `program` with the MPEG job and the disc's settings.
bool codePicture(const RgbPicture& picture, const DiscRequest& request,
                 const std::string& program) {
    const bool pal = request.tvStandard != 0;
    const std::string still = program + ".avi";
    if (!writeStillAvi(still, picture, kMenuFrames, pal ? 25 : 30000, pal ? 1 : 1001)) {
        postMessage("Could not write file %s: %s", still.c_str(), systemReason(errno).c_str());
        return false;
    }
    // This is the job's own settings record, not a copy, so coding a page overwrites what it held.
    // The preset goes in first and prepareDvdTitle then works on the same record, with a length of
    // 12 / 25 = 0.48 s for PAL or about 0.4 s for NTSC.
    SettingsRecord& settings = jobState().settings;
    applyPreset(settings, kDvd, request.tvStandard, jobState().stereo);
    prepareDvdTitle(settings, request, 0, kMenuFrames / (pal ? 25.0 : 29.97));
    const bool ok =
        convertOnThisThread(still.c_str(), program.c_str(), &keepGoing, 0) == kRunSucceeded;
    std::remove(still.c_str());
    // A cancel that arrives as the run finishes still counts as a failure, so no further page is
    // started.
    return ok && !discProgress().cancelled;
}

// Puts the highlight subpicture after the program's first navigation pack.
bool addHighlight(MenuPagePlan& page, const MenuPage& drawn) {
    // This first scan supplies the start time that the subpicture packs need.
    if (!scanTitle(page.program, page.scan)) return false;
    SubpictureUnit unit;
    unit.bitmap = drawn.highlight;
    unit.colour = {0, kMenuFrameColour, kMenuEdgeColour, 0};
    unit.contrast = {0, 0, 0, 0};  // shown only inside a highlighted button
    unit.forced = true;
    const auto bytes = encodeSubpicture(unit);
    std::vector<uint8_t> program;
    // The first sector is handed on as the navigation pack and the insertion point lies right
    // behind it, so a program shorter than one sector can't be used.
    if (!bytes || !readFile(page.program, program) || program.size() < kDvdSector) {
        postMessage("Could not make the menu's highlight for %s.", page.program.c_str());
        return false;
    }
    const std::vector<uint8_t> packs =
        subpicturePacks(*bytes, uint32_t(page.scan.vobus.front().startPts), program.data());
    program.insert(program.begin() + kDvdSector, packs.begin(), packs.end());
    if (!writeFile(page.program, program)) {
        postMessage("Could not write file %s: %s", page.program.c_str(),
                    systemReason(errno).c_str());
        return false;
    }
    // The insertion moved every later sector, so the first scan's unit positions and sector count
    // are stale. makeDomain and copyMenuVobs need the new ones.
    return scanTitle(page.program, page.scan);
}

// The page's thumbnails: each title's from 10 % into it, each chapter's from its start.
void fetchThumbnails(MenuPagePlan& page, const DiscPlan& disc,
                     const std::vector<DiscTitle>& titles) {
    for (size_t e = 0; e < page.content.entries.size(); ++e) {
        const MenuPagePlan::Source& from = page.sources[e];
        const DiscPlan::Place& at = disc.titles[from.title];
        const std::vector<CellPlan>& cells = disc.sets[at.set].titles[at.title].cells;
        // Seconds into the title's own program. A title of 6000 s is shown at 600 s; a chapter
        // starting 27,000,000 ticks after the first cell is shown at 300 s.
        const double seconds =
            from.chapter < 0
                ? 0.1 * titles[from.title].seconds
                : double(cells[size_t(from.chapter)].startPts - cells.front().startPts) / 90000;
        page.content.entries[e].thumbnail =
            grabThumbnails(titles[from.title].program, {seconds}).front();
    }
}

// The pages are counted across the disc, for the progress display.
struct PageCount {
    size_t done = 0, total = 0;
};

struct MenuSources {
    const DiscPlan& disc;
    const std::vector<DiscTitle>& titles;
    const DiscRequest& request;
    RgbPicture background;
};

bool makeDomain(MenuDomain& menu, const std::string& stem, const MenuSources& from,
                PageCount& count) {
    const DiscRequest& request = from.request;
    int64_t sector = 0;
    for (size_t p = 0; p < menu.pages.size(); ++p) {
        MenuPagePlan& page = menu.pages[p];
        // The page's own coding names itself: "menu 2/5 video".
        setStageLabel("menu " + std::to_string(++count.done) + "/" + std::to_string(count.total) +
                      " ");
        fetchThumbnails(page, from.disc, from.titles);
        const MenuPage drawn =
            drawMenuPage(page.content, from.background, request.tvStandard ? 576 : 480);
        for (MenuEntry& e : page.content.entries) e.thumbnail = {};  // drawn: one page's at a time
        page.program = stem + std::to_string(p + 1) + ".mpg";
        page.buttons = drawn.buttons;
        // The order matters: addHighlight works on the program codePicture has just written, and
        // its last scan gives the sector count used below.
        if (!codePicture(drawn.picture, request, page.program) || !addHighlight(page, drawn))
            return false;
        // Pages lie end to end in the domain: if the first takes 300 sectors and the second 280,
        // they start at 0 and 300, and a third at 580.
        page.firstSector = sector;
        sector += page.scan.sectors;
    }
    menu.vobSectors = sector;
    return true;
}

Highlight pageHighlight(const MenuPagePlan& page, uint32_t start) {
    Highlight h;
    const std::vector<ButtonNeighbours> n = buttonNeighbours(page.buttons);
    for (size_t b = 0; b < page.buttons.size() && b < kMostButtons; ++b) {
        const MenuBox& box = page.buttons[b];
        // Neighbours are indexes from 0 while buttons are numbered from 1, hence the + 1. Commands
        // are matched by position, so the drawn buttons must keep the plan's order: entries first,
        // then actions.
        h.buttons.push_back({box.x0, box.y0, box.x1, box.y1, n[b].up + 1, n[b].down + 1,
                             n[b].left + 1, n[b].right + 1, page.commands[b]});
    }
    // The subpicture itself has zero contrast throughout; these contrasts of 15 make its frame and
    // edge appear inside the selected button.
    h.selected = {{0, kMenuFrameColour, kMenuEdgeColour, 0}, {0, 15, 15, 0}};
    h.activated = {{0, kMenuActiveColour, kMenuEdgeColour, 0}, {0, 15, 15, 0}};
    h.startPtm = start;
    h.endPtm = kLastPtm;
    return h;
}

}  // namespace

MenuNames menuNames(const DiscRequest& request) {
    MenuNames names;
    names.disc = request.discTitle.empty() ? spaced(fs::path(request.output).stem().string())
                                           : request.discTitle;
    for (const std::string& input : request.inputs) {
        const std::string tag = titleTag(input);
        names.titles.push_back(tag.empty() ? spaced(fs::path(input).stem().string()) : tag);
    }
    return names;
}

bool checkMenuBackground(const std::string& path) {
    if (path.empty() || !loadBackground(path).empty()) return true;
    postMessage("Cannot use %s as the menu background: it is not a picture that can be read.",
                path.c_str());
    return false;
}

bool makeMenuPrograms(DiscPlan& disc, const DiscRequest& request,
                      const std::vector<DiscTitle>& titles, const std::string& workFolder) {
    const MenuSources from{disc, titles, request, loadBackground(request.menuBackground)};
    // An empty path passes the check and the menus go without a background. For a path that failed
    // to load, the check posts the message.
    if (from.background.empty() && !checkMenuBackground(request.menuBackground)) return false;
    PageCount count{0, disc.menu.pages.size()};
    for (const TitleSetPlan& set : disc.sets) count.total += set.menu.pages.size();
    bool ok = makeDomain(disc.menu, workFolder + "/menu00_", from, count);
    for (size_t s = 0; ok && s < disc.sets.size(); ++s) {
        char stem[32];
        // The manager's pages use 00 and the sets count from 01, so the third page of the second
        // set is menu02_3.mpg.
        std::snprintf(stem, sizeof stem, "/menu%02zu_", s + 1);
        ok = makeDomain(disc.sets[s].menu, workFolder + stem, from, count);
    }
    setStageLabel({});
    return ok;
}

void removeMenuPrograms(const DiscPlan& disc) {
    for (const MenuPagePlan& page : disc.menu.pages) std::remove(page.program.c_str());
    for (const TitleSetPlan& set : disc.sets)
        for (const MenuPagePlan& page : set.menu.pages) std::remove(page.program.c_str());
}

bool copyMenuVobs(DvdOutput& out, const MenuDomain& menu) {
    for (size_t p = 0; p < menu.pages.size(); ++p) {
        const MenuPagePlan& page = menu.pages[p];
        std::vector<uint8_t> program;
        // The size must match the last scan, since its unit positions are used below as offsets
        // into this buffer.
        if (!readFile(page.program, program) ||
            int64_t(program.size()) != page.scan.sectors * kDvdSector) {
            postMessage("Could not read the menu %s.", page.program.c_str());
            return false;
        }
        for (size_t v = 0; v < page.scan.vobus.size(); ++v) {
            uint8_t* nav = program.data() + page.scan.vobus[v].start * kDvdSector;
            // The page is VOB p + 1 with a single cell spanning its units. This call clears the
            // PCI area, so the highlight has to be written after it.
            fillNavigationPack(nav, {&page.scan, v, page.firstSector, int32_t(p + 1), 1, 0,
                                     page.scan.vobus.size() - 1});
            putHighlight(nav + kPciData,
                         pageHighlight(page, uint32_t(page.scan.vobus.front().startPts)));
        }
        if (!out.write(program.data(), program.size())) return false;
        // Once copied, a page can't be copied again without making the programs anew.
        std::remove(page.program.c_str());
    }
    return true;
}

}  // namespace morvane
