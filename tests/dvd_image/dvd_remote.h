// A DVD player for tests, driven as a remote control drives one: libdvdnav
// (its public API only) opens a disc, a key starts a title, and blocks are
// read one after the other as a player reads them, following what the disc's
// navigation says (cell and title changes, waits, stills, the end of play).
// What was played comes back unit by unit (VOBU: from one navigation pack to
// the next), each named by its title, chapter and cell.
//
// To extend it (menus, say), add a key beside startTitle that calls libdvdnav
// on handle() (dvdnav_menu_call, or dvdnav_button_select_and_activate with
// lastPci()), and play() with a rule that stops where a key is due: a menu
// waits at a still picture, which the rule sees before the player skips it.
#pragma once
#include <dvdnav/dvdnav.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavelo::test {

// Where the player is: a title and its chapter, or a menu (title 0).
struct DvdPosition {
    int32_t title = 0, chapter = 0;
};

// What the player meets as it reads, where the caller may stop it.
struct PlayerMoment {
    enum class Kind { Cell, Unit, Still } kind = Kind::Unit;
    DvdPosition at;
    int32_t stillSeconds = 0;  // a still: how long it is shown, 255 until a key is pressed
};

// One unit as the player played it.
struct PlayedUnit {
    DvdPosition at;
    int32_t titleSet = 0;   // 0: the video manager
    int32_t cell = 0;       // the program chain's cell, from 1
    uint32_t sector = 0;    // its navigation pack's sector in the title set's VOBs
    uint32_t startPts = 0;  // its first picture's time (90 kHz)
    uint32_t endPts = 0;    // the end of its last picture
    int32_t blocks = 0;     // blocks read: its navigation pack and what follows
    double seconds() const { return (endPts - startPts) / 90000.0; }
};

struct Playback {
    std::vector<PlayedUnit> units;  // in the order played
    int64_t chainTicks =
        0;                 // the length of the last program chain played (90 kHz), as the disc says
    bool stopped = false;  // the disc ended the playback
    std::string error;     // libdvdnav's failure, or the block limit reached; empty: none
    // The time played: the length of every unit played, summed.
    double seconds() const;
};

class DvdRemote {
public:
    // disc: an image or a folder holding VIDEO_TS.
    explicit DvdRemote(const std::string& disc);
    ~DvdRemote();
    DvdRemote(const DvdRemote&) = delete;
    DvdRemote& operator=(const DvdRemote&) = delete;

    // Empty when the disc opened; else why not.
    const std::string& error() const { return error_; }
    int32_t titleCount();
    int32_t chapterCount(int32_t title);

    // The title key: title n (from 1) from its start; with a chapter (from 1),
    // from that chapter's start. False (see error()) when refused.
    bool startTitle(int32_t title, int32_t chapter = 1);
    // Reads on until `stop` says so at the start of a cell or unit or at a
    // still (one it lets pass is skipped, as "next" does), the disc stops the
    // playback, or `mostBlocks` blocks were read. Call again to go on.
    using StopRule = std::function<bool(const PlayerMoment&)>;
    Playback play(const StopRule& stop, int64_t mostBlocks = 1 << 22);
    // startTitle, then play until the player leaves the title.
    Playback playTitle(int32_t title, int32_t chapter = 1);

    DvdPosition position();

    // The remote's menu keys: Menu (the title set's root menu) and Title.
    bool menuKey();
    bool titleKey();
    // At a menu: which one (its domain), its buttons, the highlighted one,
    // an arrow key, and a button pressed by its number (from 1).
    enum class Menu { None, Title, Chapters };
    Menu menu();
    int32_t buttonCount();
    int32_t highlightedButton();
    enum class Arrow { Up, Down, Left, Right };
    bool arrow(Arrow key);
    bool pressButton(int32_t button);
    // Plays on to the next menu's still picture (stopping there), the units
    // played on the way in the playback.
    Playback playToMenu();

    dvdnav_t* handle() { return nav_; }
    // The presentation information of the last navigation pack read (buttons).
    pci_t* lastPci() { return dvdnav_get_current_nav_pci(nav_); }
    // What libdvdnav logged as errors and warnings, one line each.
    const std::string& log() const { return log_; }

private:
    static void logLine(void* self, dvdnav_logger_level_t level, const char* format, va_list args);
    void readUnit(Playback& p);

    dvdnav_t* nav_ = nullptr;
    int32_t titleSet_ = 0;  // from the last title set change
    std::string error_, log_;
};

}  // namespace kavelo::test
