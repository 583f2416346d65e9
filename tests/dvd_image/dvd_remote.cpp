/*
 * Records a disc's playback by feeding libdvdnav's blocks and events through one loop, play(), on
 * which playTitle() and playToMenu() are built with their own stop rules. A key such as
 * startTitle() or menuKey() only moves the player; nothing is read until play() runs. Each
 * navigation packet opens a unit, later blocks are counted into it, and cell and title set events
 * supply the numbers stored with it. The player's place and titleSet_ last from one play() to the
 * next, while the Playback is new each time.
 */
#include "dvd_remote.h"

#include <cstdarg>
#include <cstdio>

namespace kavelo::test {

double Playback::seconds() const {
    double sum = 0;
    for (const PlayedUnit& u : units) sum += u.seconds();
    return sum;
}

// Reached through the logger table with the player itself as `self`, so warnings raised while the
// disc is still being opened are kept too. A message longer than 1023 characters is cut to fit.
void DvdRemote::logLine(void* self, dvdnav_logger_level_t level, const char* format, va_list args) {
    if (level != DVDNAV_LOGGER_LEVEL_ERROR && level != DVDNAV_LOGGER_LEVEL_WARN) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    static_cast<DvdRemote*>(self)->log_ += std::string(line) + "\n";
}

DvdRemote::DvdRemote(const std::string& disc) {
    static const dvdnav_logger_cb logger{&DvdRemote::logLine};
    if (dvdnav_open2(&nav_, this, &logger, disc.c_str()) != DVDNAV_STATUS_OK) {
        // Null is the mark of a disc that did not open: the destructor and the keys test it before
        // they call libdvdnav.
        nav_ = nullptr;
        error_ = "libdvdnav could not open " + disc + "\n" + log_;
        return;
    }
    dvdnav_menu_language_select(nav_, const_cast<char*>("en"));
    dvdnav_audio_language_select(nav_, const_cast<char*>("en"));
    dvdnav_spu_language_select(nav_, const_cast<char*>("en"));
}

DvdRemote::~DvdRemote() {
    if (nav_) dvdnav_close(nav_);
}

int32_t DvdRemote::titleCount() {
    int32_t n = 0;
    // 0 stands both for a disc that is not open and for a query that failed.
    return nav_ && dvdnav_get_number_of_titles(nav_, &n) == DVDNAV_STATUS_OK ? n : 0;
}

int32_t DvdRemote::chapterCount(int32_t title) {
    int32_t n = 0;
    return nav_ && dvdnav_get_number_of_parts(nav_, title, &n) == DVDNAV_STATUS_OK ? n : 0;
}

bool DvdRemote::startTitle(int32_t title, int32_t chapter) {
    if (!nav_) return false;
    const dvdnav_status_t started =
        chapter == 1 ? dvdnav_title_play(nav_, title) : dvdnav_part_play(nav_, title, chapter);
    if (started == DVDNAV_STATUS_OK) return true;
    error_ = "title " + std::to_string(title) + " chapter " + std::to_string(chapter) +
             " refused: " + dvdnav_err_to_string(nav_);
    return false;
}

// Needs an open disc, as nav_ is not tested here. A failed query gives title 0, which a stop rule
// can't tell from a menu.
DvdPosition DvdRemote::position() {
    DvdPosition at;
    if (dvdnav_current_title_info(nav_, &at.title, &at.chapter) != DVDNAV_STATUS_OK) return {};
    if (at.title == 0) at.chapter = 0;  // a menu: the chapter field names the menu
    return at;
}

Playback DvdRemote::play(const StopRule& stop, int64_t mostBlocks) {
    Playback p;
    if (!nav_) {
        p.error = error_;
        return p;
    }
    // Cell numbers come only from cell changes, so units met before the first one in this call
    // carry 0.
    int32_t cell = 0;
    uint8_t block[DVD_VIDEO_LB_LEN];
    // Every turn counts, events as well as blocks. The default limit of 4 194 304 turns is at most
    // 8 GiB of 2048-byte blocks, which ends a disc that loops for ever.
    for (int64_t read = 0; read < mostBlocks; ++read) {
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(nav_, block, &event, &length) != DVDNAV_STATUS_OK) {
            p.error = dvdnav_err_to_string(nav_);
            return p;
        }
        switch (event) {
            case DVDNAV_BLOCK_OK:
                // Blocks that arrive before the first navigation packet of this call belong to no
                // unit and are not counted.
                if (!p.units.empty()) ++p.units.back().blocks;
                break;
            case DVDNAV_NAV_PACKET: {
                const DvdPosition at = position();
                // Asked before the unit is stored, so the unit that stops the playback is not part
                // of it.
                if (stop({PlayerMoment::Kind::Unit, at})) return p;
                const pci_t* pci = lastPci();
                // The final 1 counts the navigation pack itself: with 9 blocks after it the unit
                // has 10, and an unbroken next unit starts 10 sectors on.
                p.units.push_back({at, titleSet_, cell, pci->pci_gi.nv_pck_lbn,
                                   pci->pci_gi.vobu_s_ptm, pci->pci_gi.vobu_e_ptm, 1});
                break;
            }
            case DVDNAV_CELL_CHANGE: {
                const auto* change = reinterpret_cast<const dvdnav_cell_change_event_t*>(block);
                // Asked before the new cell's values are taken over: when playTitle() stops at
                // another title's first cell, chainTicks still holds the length of the title just
                // played.
                if (stop({PlayerMoment::Kind::Cell, position()})) return p;
                cell = change->cellN;
                p.chainTicks = change->pgc_length;
                break;
            }
            case DVDNAV_VTS_CHANGE:
                titleSet_ = reinterpret_cast<const dvdnav_vts_change_event_t*>(block)->new_vtsN;
                break;
            case DVDNAV_STILL_FRAME: {
                const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block);
                if (stop({PlayerMoment::Kind::Still, position(), still->length})) return p;
                // libdvdnav reports the same still again until it is skipped, so without this the
                // loop would run to its limit.
                dvdnav_still_skip(nav_);  // as the remote's "next" does
                break;
            }
            case DVDNAV_WAIT:  // nothing buffered to wait for
                dvdnav_wait_skip(nav_);
                break;
            case DVDNAV_STOP:
                p.stopped = true;
                return p;
            default:  // stream, palette and highlight changes, channel hops
                break;
        }
    }
    p.error = "still playing after " + std::to_string(mostBlocks) + " blocks";
    return p;
}

bool DvdRemote::menuKey() {
    return nav_ && dvdnav_menu_call(nav_, DVD_MENU_Root) == DVDNAV_STATUS_OK;
}

bool DvdRemote::titleKey() {
    return nav_ && dvdnav_menu_call(nav_, DVD_MENU_Title) == DVDNAV_STATUS_OK;
}

DvdRemote::Menu DvdRemote::menu() {
    if (!nav_) return Menu::None;
    if (dvdnav_is_domain_vmgm(nav_)) return Menu::Title;
    return dvdnav_is_domain_vtsm(nav_) ? Menu::Chapters : Menu::None;
}

int32_t DvdRemote::buttonCount() { return nav_ ? lastPci()->hli.hl_gi.btn_ns : 0; }

int32_t DvdRemote::highlightedButton() {
    int32_t button = 0;
    return nav_ && dvdnav_get_current_highlight(nav_, &button) == DVDNAV_STATUS_OK ? button : 0;
}

bool DvdRemote::arrow(Arrow key) {
    if (!nav_) return false;
    pci_t* pci = lastPci();
    switch (key) {
        case Arrow::Up:
            return dvdnav_upper_button_select(nav_, pci) == DVDNAV_STATUS_OK;
        case Arrow::Down:
            return dvdnav_lower_button_select(nav_, pci) == DVDNAV_STATUS_OK;
        case Arrow::Left:
            return dvdnav_left_button_select(nav_, pci) == DVDNAV_STATUS_OK;
        case Arrow::Right:
            break;
    }
    return dvdnav_right_button_select(nav_, pci) == DVDNAV_STATUS_OK;
}

bool DvdRemote::pressButton(int32_t button) {
    return nav_ && dvdnav_button_select_and_activate(nav_, lastPci(), button) == DVDNAV_STATUS_OK;
}

Playback DvdRemote::playToMenu() {
    return play([this](const PlayerMoment& m) {
        // Stills outside a menu don't match, so play() skips them and reads on.
        return m.kind == PlayerMoment::Kind::Still && menu() != Menu::None;
    });
}

Playback DvdRemote::playTitle(int32_t title, int32_t chapter) {
    if (!startTitle(title, chapter)) {
        Playback p;
        p.error = error_;
        return p;
    }
    // Leaving for a menu (title 0) ends it as well as another title does; if the disc itself
    // stops, `stopped` is set instead.
    return play([title](const PlayerMoment& m) { return m.at.title != title; });
}

}  // namespace kavelo::test
