/*
 * Paints one picture from vector shapes at each size in kIconSizes and saves each as a PNG.
 * writeIcons calls icon, which prepares a transparent image and a scaled painter, then runs the
 * paint functions on it in turn. Pen and brush carry over from one to the next, so their order
 * decides both what overlaps and how shapes are outlined.
 */
#include "icon_art.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kavelo::art {
namespace {

constexpr int kIconSizes[] = {32, 48, 64, 128, 256};

// Drawn on a 256-unit canvas.
void paintTile(QPainter& p) {
    QLinearGradient fill(0, 0, 0, 256);
    fill.setColorAt(0, QColor(0x44, 0x74, 0xb8));
    fill.setColorAt(1, QColor(0x1b, 0x33, 0x59));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);
}

void paintFilmFrame(QPainter& p) {
    const QRectF film(30, 62, 104, 132);
    p.setBrush(QColor(0x16, 0x1c, 0x26));
    p.drawRoundedRect(film, 10, 10);
    p.setBrush(QColor(0xf4, 0xf7, 0xfb));
    for (int i = 0; i < 5; ++i) {
        // Holes start at 72, 96, 120, 144 and 168, so the last ends at 182, inside the film's
        // bottom edge at 194.
        const qreal y = film.top() + 10 + i * 24;
        p.drawRoundedRect(QRectF(film.left() + 8, y, 12, 14), 3, 3);
        p.drawRoundedRect(QRectF(film.right() - 20, y, 12, 14), 3, 3);
    }
    QLinearGradient picture(0, film.top(), 0, film.bottom());
    picture.setColorAt(0, QColor(0x8f, 0xd3, 0xff));
    picture.setColorAt(1, QColor(0x3c, 0x9a, 0x5a));
    p.setBrush(picture);
    p.drawRect(QRectF(film.left() + 28, film.top() + 12, 48, 108));
}

void paintDisc(QPainter& p) {
    const QPointF centre(170, 140);
    QRadialGradient shine(centre, 70, QPointF(150, 110));
    shine.setColorAt(0, QColor(0xff, 0xff, 0xff));
    shine.setColorAt(0.6, QColor(0xd9, 0xe2, 0xee));
    shine.setColorAt(1, QColor(0xa9, 0xb8, 0xcc));
    p.setPen(QPen(QColor(0x1b, 0x33, 0x59), 3));
    p.setBrush(shine);
    p.drawEllipse(centre, 66, 66);
    p.setBrush(QColor(0x1b, 0x33, 0x59));
    p.drawEllipse(centre, 16, 16);
}

void paintArrow(QPainter& p) {
    QPainterPath arrow;
    arrow.moveTo(92, 190);
    arrow.lineTo(140, 190);
    arrow.lineTo(140, 172);
    arrow.lineTo(176, 204);
    arrow.lineTo(140, 236);
    arrow.lineTo(140, 218);
    arrow.lineTo(92, 218);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x7a, 0x36, 0x08), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(QColor(0xf5, 0x8e, 0x2a));
    p.drawPath(arrow);
}

QImage icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the tile leaves its corners unpainted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 32 gives a factor of 0.125, so the 240-unit tile covers 30 pixels.
    p.scale(size / 256.0, size / 256.0);
    paintTile(p);
    paintDisc(p);
    // Sets no pen itself, so the film gets the dark blue outline left by paintDisc.
    paintFilmFrame(p);
    paintArrow(p);
    return image;
}

}  // namespace

bool writeIcons(const QDir& out) {
    for (int size : kIconSizes) {
        const QString name = QString("kavelo-video-convert-%1.png").arg(size);
        // The first failure stops the loop; sizes already saved stay on disk.
        if (!icon(size).save(out.filePath(name), "PNG")) return false;
    }
    return true;
}

}  // namespace kavelo::art
