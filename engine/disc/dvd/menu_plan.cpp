// The manager's program chains: first one chain per title that jumps to it
// (how a title reaches the next one in another title set), then, with menus,
// the title menu's pages, a "play title k" chain per title (clears the "Play
// all" register), the "Play all" chain and a "go to page p" chain per page
// (highlights its first button). A title set's menu: its root chain (entry of
// the Menu key) goes to the chapter pages of the title playing.
#include "disc/dvd/menu_plan.h"

#include <cstdio>

#include "disc/dvd/nav_command.h"
#include "disc/dvd/title_set.h"

namespace morvane {
namespace {

constexpr uint64_t kButton = 1024;  // the highlighted button's unit in its register

size_t pagesFor(size_t entries) {
    return std::max<size_t>(1, (entries + kMenuEntriesPerPage - 1) / kMenuEntriesPerPage);
}

// The manager's chain numbers (from 1) of the title menu's parts.
struct ManagerChains {
    size_t titles = 0, pages = 0;
    size_t page(size_t p) const { return titles + 1 + p; }
    size_t play(size_t t) const { return titles + pages + 1 + t; }
    size_t playAll() const { return titles + pages + titles + 1; }
    size_t goPage(size_t p) const { return playAll() + 1 + p; }
};

// Buttons a page of `entries` from `first` shows besides its entries.
std::vector<std::string> pageActions(size_t page, size_t pages, const std::string& middle,
                                     const std::string& last = {}) {
    std::vector<std::string> a;
    if (page > 0) a.push_back("Previous");
    a.push_back(middle);
    if (!last.empty()) a.push_back(last);
    if (page + 1 < pages) a.push_back("Next");
    return a;
}

std::string chapterName(size_t chapter, int64_t ticks) {
    const int64_t s = ticks / 90000;
    char text[64];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "Chapter %zu\n%lld:%02lld:%02lld", chapter,
                      (long long)(s / 3600), (long long)(s / 60 % 60), (long long)(s % 60));
    else
        std::snprintf(text, sizeof text, "Chapter %zu\n%lld:%02lld", chapter, (long long)(s / 60),
                      (long long)(s % 60));
    return text;
}

// Each title on to the next, the last ending the playback; the manager's
// chain per title when `chains` (or the sets need them).
void linkTitlesStraight(DiscPlan& disc, bool chains) {
    for (size_t i = 0; i < disc.titles.size(); ++i) {
        const DiscPlan::Place& at = disc.titles[i];
        uint64_t post = exitCommand();
        if (i + 1 < disc.titles.size())
            post = disc.titles[i + 1].set == at.set ? jumpSetTitle(disc.titles[i + 1].title + 1)
                                                    : callManagerChain(i + 2);
        disc.sets[at.set].titles[at.title].postCommands = {post};
    }
    if (chains || disc.sets.size() > 1)
        for (size_t k = 0; k < disc.titles.size(); ++k)
            disc.menu.chains.push_back({{jumpTitle(k + 1)}, -1, uint8_t(k == 0 ? 0x82 : 0)});
}

void planTitleMenu(DiscPlan& disc, const MenuNames& names) {
    const size_t n = disc.titles.size();
    const ManagerChains c{n, pagesFor(n)};
    disc.menu.chains.front().entry = 0;
    for (size_t p = 0; p < c.pages; ++p) {
        MenuPagePlan page;
        page.content.heading = names.disc;
        for (size_t t = p * kMenuEntriesPerPage; t < std::min(n, (p + 1) * kMenuEntriesPerPage);
             ++t) {
            page.content.entries.push_back({names.titles[t], "Title " + std::to_string(t + 1), {}});
            page.sources.push_back({t, -1});
            page.commands.push_back(linkChain(c.play(t)));
        }
        if (n == 1) {  // the title's own button plays it too
            page.content.actions = {"Play", "Chapters"};
            page.commands.push_back(linkChain(c.play(0)));
            page.commands.push_back(jumpRootMenu(1, 1));
        } else {
            page.content.actions = pageActions(p, c.pages, "Play all");
            if (p > 0) page.commands.push_back(linkChain(c.goPage(p - 1)));
            page.commands.push_back(linkChain(c.playAll()));
            if (p + 1 < c.pages) page.commands.push_back(linkChain(c.goPage(p + 1)));
        }
        disc.menu.pages.push_back(std::move(page));
        disc.menu.chains.push_back(
            {{highlightFromRegister(kButtonRegister)}, int(p), uint8_t(p == 0 ? 0x82 : 0)});
    }
    for (size_t t = 0; t < n; ++t)
        disc.menu.chains.push_back({{setRegister(kPlayAllRegister, 0), jumpTitle(t + 1)}, -1, 0});
    disc.menu.chains.push_back({{setRegister(kPlayAllRegister, 1), jumpTitle(1)}, -1, 0});
    for (size_t p = 0; p < c.pages; ++p)
        disc.menu.chains.push_back(
            {{setRegister(kButtonRegister, kButton), linkChain(c.page(p))}, -1, 0});
    // Each title highlights its button and names itself to its set's root
    // menu; after it comes its title menu page, or with "Play all" the next.
    for (size_t t = 0; t < n; ++t) {
        const DiscPlan::Place& at = disc.titles[t];
        TitlePlan& title = disc.sets[at.set].titles[at.title];
        const uint64_t button = t % kMenuEntriesPerPage + 1;
        title.preCommands = {setRegister(kButtonRegister, button * kButton),
                             setRegister(kTitleRegister, at.title + 1)};
        const uint64_t back = callManagerChain(c.page(n == 1 ? 0 : t / kMenuEntriesPerPage));
        title.postCommands = t + 1 < n
                                 ? std::vector<uint64_t>{gotoWhenEqual(kPlayAllRegister, 1, 3),
                                                         back, title.postCommands.front()}
                                 : std::vector<uint64_t>{back};
    }
}

void planChapterMenus(DiscPlan& disc, size_t s, const MenuNames& names) {
    TitleSetPlan& set = disc.sets[s];
    MenuDomain& menu = set.menu;
    // The root chain: the first chapter page of the title in the register.
    MenuChain root{{}, -1, 0x83};
    std::vector<size_t> firstPage;
    for (size_t j = 0; j < set.titles.size(); ++j) {
        firstPage.push_back(menu.pages.size());
        const TitlePlan& title = set.titles[j];
        size_t titleNumber = 0;
        while (disc.titles[titleNumber].set != s || disc.titles[titleNumber].title != j)
            ++titleNumber;
        const size_t chapters = title.cells.size(), pages = pagesFor(chapters);
        const uint64_t back =
            jumpManagerChain(disc.titles.size() + 1 + titleNumber / kMenuEntriesPerPage);
        for (size_t p = 0; p < pages; ++p) {
            MenuPagePlan page;
            page.content.heading = names.titles[titleNumber];
            for (size_t c = p * kMenuEntriesPerPage;
                 c < std::min(chapters, (p + 1) * kMenuEntriesPerPage); ++c) {
                page.content.entries.push_back(
                    {chapterName(c + 1, title.cells[c].startPts - title.cells[0].startPts),
                     "",
                     {}});
                page.commands.push_back(jumpSetChapter(j + 1, c + 1));
                page.sources.push_back({titleNumber, int32_t(c)});
            }
            page.content.actions = pageActions(p, pages, "Play", "Back to titles");
            const size_t chain = 2 + menu.pages.size();  // after the root chain
            if (p > 0) page.commands.push_back(linkChain(chain - 1));
            page.commands.push_back(jumpSetTitle(j + 1));
            page.commands.push_back(back);
            if (p + 1 < pages) page.commands.push_back(linkChain(chain + 1));
            menu.pages.push_back(std::move(page));
        }
    }
    for (size_t j = 0; j < set.titles.size(); ++j) {
        const size_t line = root.pre.size() + 1;
        root.pre.push_back(gotoUnlessEqual(kTitleRegister, j + 1, line + 2));
        root.pre.push_back(linkChain(2 + firstPage[j]));
    }
    root.pre.push_back(linkChain(2));
    menu.chains.push_back(std::move(root));
    for (size_t p = 0; p < menu.pages.size(); ++p)
        menu.chains.push_back({{highlightButton(1)}, int(p), 0});
}

}  // namespace

void planMenus(DiscPlan& disc, const MenuNames& names, bool menus) {
    disc.menu = {};
    for (TitleSetPlan& set : disc.sets) set.menu = {};
    linkTitlesStraight(disc, menus);
    if (!menus) return;
    planTitleMenu(disc, names);
    for (size_t s = 0; s < disc.sets.size(); ++s) planChapterMenus(disc, s, names);
}

}  // namespace morvane
