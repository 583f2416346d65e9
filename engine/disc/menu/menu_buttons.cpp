#include "disc/menu/menu_buttons.h"

#include <cmath>
#include <limits>

namespace morvane {
namespace {

constexpr double kNone = std::numeric_limits<double>::max();

bool sameRow(const MenuBox& a, const MenuBox& b) { return a.y0 < b.y1 && b.y0 < a.y1; }

// The button after `from` along (dx, dy): the nearest that way (the cross
// distance counting double) among those `allowed`, else the farthest the
// other way, the nearest across there (the wrap); -1 when none is allowed.
template <typename Allowed>
int step(const std::vector<MenuBox>& boxes, size_t from, int dx, int dy, Allowed allowed) {
    const double ax = (boxes[from].x0 + boxes[from].x1) / 2.0;
    const double ay = (boxes[from].y0 + boxes[from].y1) / 2.0;
    int best = -1, wrap = -1;
    double bestCost = kNone, wrapCost = kNone;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i == from || !allowed(boxes[i])) continue;
        const double bx = (boxes[i].x0 + boxes[i].x1) / 2.0 - ax;
        const double by = (boxes[i].y0 + boxes[i].y1) / 2.0 - ay;
        const double along = bx * dx + by * dy, across = std::abs(bx * dy + by * dx);
        if (along > 0 && along + 2 * across < bestCost)
            bestCost = along + 2 * across, best = int(i);
        if (along < 0 && 4 * along + across < wrapCost)
            wrapCost = 4 * along + across, wrap = int(i);
    }
    return best >= 0 ? best : wrap;
}

int vertical(const std::vector<MenuBox>& boxes, size_t from, int dy) {
    const int to = step(boxes, from, 0, dy, [](const MenuBox&) { return true; });
    return to < 0 ? int(from) : to;
}

// Along the row, wrapping at its ends; a button alone in its row goes to the
// nearest one that way on another row.
int horizontal(const std::vector<MenuBox>& boxes, size_t from, int dx) {
    int to = step(boxes, from, dx, 0, [&](const MenuBox& b) { return sameRow(b, boxes[from]); });
    if (to < 0) to = step(boxes, from, dx, 0, [](const MenuBox&) { return true; });
    return to < 0 ? int(from) : to;
}

}  // namespace

std::vector<ButtonNeighbours> buttonNeighbours(const std::vector<MenuBox>& boxes) {
    std::vector<ButtonNeighbours> n(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        n[i] = {vertical(boxes, i, -1), vertical(boxes, i, 1), horizontal(boxes, i, -1),
                horizontal(boxes, i, 1)};
    return n;
}

}  // namespace morvane
