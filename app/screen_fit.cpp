/*
 * Solves the horizontal and vertical shifts separately with the same one-dimensional rule, and
 * finds the screen area they are measured against.
 */
#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>

namespace plovex {
namespace {

int ShiftInto(int first, int last, int availableFirst, int availableLast) {
    int shift = 0;
    if (last > availableLast) shift = availableLast - last;
    // Tested last so that the near edge wins: a span 0..1999 in 0..999 first gets -1000, then
    // returns to 0.
    if (first + shift < availableFirst) shift = availableFirst - first;
    return shift;
}

}  // namespace

QPoint ShiftOntoScreen(const QRect& area, const QRect& available) {
    // An empty area, as AvailableAreaAround returns without any screen, means no shift.
    if (!available.isValid()) return {};
    return {ShiftInto(area.left(), area.right(), available.left(), available.right()),
            ShiftInto(area.top(), area.bottom(), available.top(), available.bottom())};
}

QRect AvailableAreaAround(const QRect& area) {
    const QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace plovex
