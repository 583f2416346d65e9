// The menus of a DVD: the manager's title menu (pages of title buttons) and
// a root menu per title set (pages of chapter buttons per title), their
// program chains and commands, and the commands that bring the titles back
// to them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disc/dvd/vob_scan.h"
#include "disc/menu/menu_page.h"

namespace morvane {

struct DiscPlan;

struct MenuPagePlan {
    MenuPageContent content;
    std::vector<uint64_t> commands;  // one per button: the entries, then the actions
    struct Source {
        size_t title = 0;      // in the disc's order
        int32_t chapter = -1;  // from 0; -1: the title's thumbnail
    };
    std::vector<Source> sources;  // each entry's thumbnail
    // Once made: the page's program, its buttons and its place in the menu VOBs.
    std::string program;
    TitleScan scan;
    std::vector<MenuBox> buttons;
    int64_t firstSector = 0;
};

struct MenuChain {
    std::vector<uint64_t> pre;  // pre commands
    int page = -1;              // the page it shows (index in pages); -1: commands only
    uint8_t entry = 0;          // 0x82 the title menu, 0x83 a root menu, 0 none
};

struct MenuDomain {
    std::vector<MenuPagePlan> pages;  // VOB ids 1, 2, ...
    std::vector<MenuChain> chains;    // program chains 1, 2, ...
    int64_t vobSectors = 0;
    bool empty() const { return chains.empty(); }
};

struct MenuNames {
    std::string disc;
    std::vector<std::string> titles;  // in the disc's order
};

// Plans every menu and the titles' commands. With `menus` false it plans
// only what the titles need to follow one another (today's disc).
void planMenus(DiscPlan& disc, const MenuNames& names, bool menus);

}  // namespace morvane
