// The menu parts of the information files: a domain's menu program chains in
// one language unit ("en"), its cell and unit address tables, and the
// command tables every program chain shares the layout of.
#pragma once
#include <vector>

#include "disc/dvd/ifo_table.h"
#include "disc/dvd/menu_plan.h"

namespace morvane {

// The palette entries the menus' highlight uses: yellow on black, green when pressed.
constexpr uint8_t kMenuFrameColour = 8, kMenuEdgeColour = 0, kMenuActiveColour = 6;

// Every chain's colour table at 0xA4: four bytes an entry, 0 then Y Cr Cb.
void putPalette(Table& pgc);
// A program chain of pre commands only: no programs, no cells.
Table commandChain(const std::vector<uint64_t>& pre);

// Writes a program chain's command table at 0xEC (pointer at 0xE4); returns
// where the next part of the chain begins.
size_t putCommands(Table& pgc, const std::vector<uint64_t>& pre, const std::vector<uint64_t>& post);

// The menu program chain unit table; existence: the menus it has (0x80: the
// title menu in the manager, the root menu in a title set).
Table makeMenuUnit(const MenuDomain& menu, uint8_t existence);
Table makeMenuCellAddresses(const MenuDomain& menu);
Table makeMenuUnitAddresses(const MenuDomain& menu);

}  // namespace morvane
