/*
 * Paints the icon on a grid of 48 units scaled to the requested size, from the tile up to the play
 * sign, each shape covering the one before. A QPixmap needs a running GUI application, so call it
 * only once that exists.
 */
#include "program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace plovex {

QPixmap ProgramIcon(int size) {
    QPixmap icon(size, size);
    // A new pixmap's content is undefined; clearing it keeps the corners outside the rounded tile
    // see-through.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // One grid unit in pixels: size 96 gives 2, so the ring's radius of 14 becomes 28.
    const qreal u = size / 48.0;
    QLinearGradient tile(0, 0, 0, size);
    tile.setColorAt(0, QColor(0x2c, 0x40, 0x6c));
    tile.setColorAt(1, QColor(0x0c, 0x12, 0x22));
    p.setPen(QPen(QColor(0x4a, 0x6c, 0xa8), 1.5 * u));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1 * u, 1 * u, 46 * u, 46 * u), 10 * u, 10 * u);
    const QColor cyan(0x3e, 0xc5, 0xff);
    p.setPen(QPen(cyan, 3.5 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(24 * u, 24 * u), 14 * u, 14 * u);
    QPolygonF play;
    play << QPointF(19.5 * u, 16.5 * u) << QPointF(32 * u, 24 * u) << QPointF(19.5 * u, 31.5 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(cyan);
    p.drawPolygon(play);
    return icon;
}

}  // namespace plovex
