// The opening reveal and the closing animation: the dialog shows the band of
// rows around its middle line, its outline clipped to that band.
#pragma once
#include <QRegion>
#include <vector>

namespace kavelo::convert {

// Rows middle - half up to (not including) middle + half, full width,
// intersected with the outline.
QRegion bandRegion(const QRegion& shape, int width, int height, int half);

// The reveal's half-heights: 1, 3, 5, ... and finally exactly height / 2.
std::vector<int> revealHalves(int height);

// The closing half-heights: height / 2, then 2 less each step while above 0.
std::vector<int> closingHalves(int height);

}  // namespace kavelo::convert
