// Keeping windows on the screen: the shift that brings a window (or a group
// of windows glued together) inside the screen's available area.
#pragma once
#include <QPoint>
#include <QRect>

namespace plovex {

// The shift that moves `area` inside `available`; where it is larger, its
// top-left corner stays inside.
QPoint ShiftOntoScreen(const QRect& area, const QRect& available);
// The available area (without panels) of the screen under the centre of
// `area`, or of the primary screen when no screen is there.
QRect AvailableAreaAround(const QRect& area);

}  // namespace plovex
