// A menu's navigation data: the highlight information of the navigation
// pack against hand-computed bytes, and the arrow keys' neighbours on the
// pages the renderer lays out (every button reachable, nothing a dead end).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "disc/dvd/highlight.h"
#include "disc/dvd/nav_command.h"
#include "disc/menu/menu_buttons.h"
#include "disc/menu/menu_page.h"

namespace morvane {
namespace {

TEST(Highlight, BytesOfTwoButtons) {
    Highlight h;
    h.buttons = {{100, 200, 300, 260, 2, 2, 2, 2, jumpTitle(1)},
                 {420, 500, 520, 540, 1, 1, 1, 1, jumpTitle(2)}};
    h.selected = {{0, 9, 10, 0}, {0, 15, 15, 0}};
    h.activated = {{0, 11, 12, 0}, {0, 15, 8, 0}};
    h.startPtm = 0x12345;
    h.endPtm = 0xFFFFFFFF;
    std::vector<uint8_t> pci(979, 0);
    putHighlight(pci.data(), h);
    const std::vector<uint8_t> general = {0x00, 0x01,              // all new
                                          0x00, 0x01, 0x23, 0x45,  // start
                                          0xFF, 0xFF, 0xFF, 0xFF,  // end
                                          0xFF, 0xFF, 0xFF, 0xFF,  // selection end
                                          0x10, 0x00,              // one group, 4:3
                                          0x00, 0x02, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(pci.begin() + 0x60, pci.begin() + 0x76), general);
    const std::vector<uint8_t> colours = {0x0A, 0x90, 0x0F, 0xF0, 0x0C, 0xB0, 0x08, 0xF0};
    EXPECT_EQ(std::vector<uint8_t>(pci.begin() + 0x76, pci.begin() + 0x7E), colours);
    // Colour set 1, x 100..299: 01 0001100100 00 0100101011; y 200..259: 00 0011001000 00
    // 0100000011.
    const std::vector<uint8_t> first = {0x46, 0x41, 0x2B, 0x0C, 0x81, 0x03, 2,    2,    2,
                                        2,    0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(pci.begin() + 0x8E, pci.begin() + 0x8E + 18), first);
    EXPECT_EQ(pci[0x8E + 18 + 6], 1);
    EXPECT_TRUE(std::all_of(pci.begin() + 0x8E + 36, pci.end(), [](uint8_t b) { return !b; }));
}

TEST(MenuButtons, EveryButtonReachedAndNoDeadEnd) {
    for (size_t entries = 0; entries <= kMenuEntriesPerPage; ++entries)
        for (const std::vector<std::string>& actions :
             {std::vector<std::string>{"Play all"}, {"Previous", "Play all", "Next"}}) {
            SCOPED_TRACE(std::to_string(entries) + " entries, " + std::to_string(actions.size()));
            MenuPageContent content{"Disc", {}, actions};
            for (size_t i = 0; i < entries; ++i) content.entries.push_back({"x", "x", {}});
            const MenuPage page = drawMenuPage(content, {}, 576);
            const auto n = buttonNeighbours(page.buttons);
            const int count = int(page.buttons.size());
            // Down then right from anywhere reaches every button; no key stays put
            // where another button lies that way or could wrap to.
            std::set<int> reached;
            for (int start = 0; start < count; ++start) {
                int b = start;
                for (int step = 0; step < 2 * count; ++step) {
                    reached.insert(b);
                    b = step % 2 ? n[size_t(b)].right : n[size_t(b)].down;
                }
            }
            EXPECT_EQ(int(reached.size()), count);
            // Each key leads the way it points, or wraps to the far row or end.
            const auto& box = page.buttons;
            auto top = [&](int b) { return box[size_t(b)].y0 == box.front().y0; };
            auto bottom = [&](int b) { return box[size_t(b)].y0 == box.back().y0; };
            auto row = [&](int a, int b) { return box[size_t(a)].y0 == box[size_t(b)].y0; };
            for (int b = 0; b < count; ++b) {
                const ButtonNeighbours& k = n[size_t(b)];
                const MenuBox& at = box[size_t(b)];
                if (!row(0, count - 1)) {
                    EXPECT_TRUE(box[size_t(k.down)].y0 > at.y0 || top(k.down)) << b;
                    EXPECT_TRUE(box[size_t(k.up)].y0 < at.y0 || bottom(k.up)) << b;
                    EXPECT_NE(k.down, b);
                    EXPECT_NE(k.up, b);
                }
                const bool alone = std::none_of(box.begin(), box.end(), [&](const MenuBox& o) {
                    return &o != &at && o.y0 == at.y0;
                });
                if (alone) continue;
                EXPECT_TRUE(row(k.right, b) && k.right != b);
                EXPECT_TRUE(row(k.left, b) && k.left != b);
                EXPECT_TRUE(box[size_t(k.right)].x0 > at.x0 ||
                            box[size_t(k.right)].x0 <= box[size_t(k.left)].x0 || k.right == k.left)
                    << b;
            }
        }
}

}  // namespace
}  // namespace morvane
