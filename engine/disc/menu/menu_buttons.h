// The remote's arrow keys on a menu page: each button's neighbours up, down,
// left and right, found from where the buttons lie. Nothing is a dead end: a
// key that leads off the page wraps to the far side.
#pragma once
#include <vector>

#include "disc/menu/menu_page.h"

namespace morvane {

struct ButtonNeighbours {
    int up = 0, down = 0, left = 0, right = 0;  // indices in the page's buttons
};

std::vector<ButtonNeighbours> buttonNeighbours(const std::vector<MenuBox>& boxes);

}  // namespace morvane
