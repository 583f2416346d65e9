/*
 * Draws each icon as vector shapes in one ink colour, fitted to the box the caller passes.
 * DrawIcon saves the painter, turns on antialiasing and hands over to one shape function, some of
 * which serve two icons. The more detailed shapes measure in a unit u of 1/34 of the box width;
 * the simpler ones use fractions of the box. Shape functions leave pen, brush and font changed,
 * and the restore in DrawIcon undoes that for the caller.
 */
#include "icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace skinpainter {
namespace {

// Round caps and joins soften line ends and corners; a line end reaches half the pen width past
// its point.
QPen Ink(const QColor& ink, qreal width) {
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A film frame with sprocket holes and a number in the picture area.
void FilmFrame(QPainter& p, const QRectF& b, const QColor& ink, const QString& number) {
    // All measures scale with the width alone: in a 34-pixel box u is 1, in a 68-pixel box it is
    // 2.
    const qreal u = b.width() / 34.0;
    const QRectF body(b.left() + 3 * u, b.top() + 5 * u, 28 * u, 24 * u);
    p.setPen(Ink(ink, 2.2 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 3 * u, 3 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 4; ++i) {
        // The four holes start at 3.2, 8.4, 13.6 and 18.8 units, so the last ends at 21.4 of the
        // body's 24.
        const qreal y = body.top() + 3.2 * u + i * 5.2 * u;
        p.drawRoundedRect(QRectF(body.left() + 2.2 * u, y, 2.6 * u, 2.6 * u), 0.6 * u, 0.6 * u);
        p.drawRoundedRect(QRectF(body.right() - 4.8 * u, y, 2.6 * u, 2.6 * u), 0.6 * u, 0.6 * u);
    }
    QFont font("DejaVu Sans", 1, QFont::Black);
    // Replaces the point size of 1 given to the constructor, so the number follows the box and not
    // the screen's resolution. The cast drops fractions.
    font.setPixelSize(static_cast<int>(15 * u));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(body, Qt::AlignCenter, number);
}

void Disc(QPainter& p, const QRectF& b, const QColor& ink, bool dvd) {
    const qreal u = b.width() / 34.0;
    const QPointF c = b.center();
    p.setPen(Ink(ink, 2.2 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 14 * u, 14 * u);
    p.drawEllipse(c, 4 * u, 4 * u);
    if (dvd) {
        // A solid quarter for the bigger disc.
        QPainterPath wedge;
        wedge.moveTo(c);
        // QPainterPath angles are in degrees, counterclockwise from three o'clock, so this sweeps
        // from 20 to 90. Starting at the centre turns the arc into a pie slice.
        wedge.arcTo(QRectF(c.x() - 11 * u, c.y() - 11 * u, 22 * u, 22 * u), 20, 70);
        wedge.closeSubpath();
        QPainterPath hub;
        hub.addEllipse(c, 6.5 * u, 6.5 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Cutting out a circle of 6.5 units leaves a gap around the inner ring, whose stroke
        // reaches 4 + 1.1 = 5.1 units.
        p.drawPath(wedge.subtracted(hub));
    } else {
        // drawArc counts in sixteenths of a degree, hence the factor 16. The two 80-degree arcs
        // start at 30 and 210 degrees, so they face each other across the centre.
        p.drawArc(QRectF(c.x() - 9.5 * u, c.y() - 9.5 * u, 19 * u, 19 * u), 30 * 16, 80 * 16);
        p.drawArc(QRectF(c.x() - 9.5 * u, c.y() - 9.5 * u, 19 * u, 19 * u), 210 * 16, 80 * 16);
    }
}

// A lightning bolt in a ring: the compact, fast DivX output.
void Bolt(QPainter& p, const QRectF& b, const QColor& ink) {
    const qreal u = b.width() / 34.0;
    const QPointF c = b.center();
    p.setPen(Ink(ink, 2.2 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 14 * u, 14 * u);
    QPolygonF bolt;
    bolt << QPointF(c.x() + 2 * u, c.y() - 10 * u) << QPointF(c.x() - 6 * u, c.y() + 1.5 * u)
         << QPointF(c.x() - 0.5 * u, c.y() + 1.5 * u) << QPointF(c.x() - 2 * u, c.y() + 10 * u)
         << QPointF(c.x() + 6 * u, c.y() - 1.5 * u) << QPointF(c.x() + 0.5 * u, c.y() - 1.5 * u);
    // A thinner pen than the ring's: it rounds the bolt's points and widens it by 0.6 units on
    // each side.
    p.setPen(Ink(ink, 1.2 * u));
    p.setBrush(ink);
    p.drawPolygon(bolt);
}

// Draws the board as an outline, then the tilted stick in a rotated coordinate system, and last a
// filled play triangle in the box's own coordinates.
void Clapperboard(QPainter& p, const QRectF& b, const QColor& ink) {
    const qreal u = b.width() / 34.0;
    const QRectF body(b.left() + 4 * u, b.top() + 13 * u, 26 * u, 17 * u);
    p.setPen(Ink(ink, 2.2 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 2.5 * u, 2.5 * u);
    // The clapper stick, raised, with its stripes.
    p.save();
    // Moves the origin to the stick's left end so that the rotation pivots there. With y pointing
    // down, a negative angle lifts the right end.
    p.translate(body.left(), body.top() - 1.5 * u);
    p.rotate(-16);
    const QRectF stick(0, -7 * u, 27 * u, 6.5 * u);
    p.drawRoundedRect(stick, 1.5 * u, 1.5 * u);
    for (int i = 0; i < 3; ++i) {
        // Stripes start at 6, 13 and 20 units and lean 4 to the right, so the last reaches 24 of
        // the stick's 27.
        const qreal x = 6 * u + i * 7 * u;
        p.drawLine(QPointF(x, stick.bottom()), QPointF(x + 4 * u, stick.top()));
    }
    // Without this the triangle would be shifted and tilted along with the stick.
    p.restore();
    QPolygonF play;
    play << QPointF(body.center().x() - 3 * u, body.center().y() - 4 * u)
         << QPointF(body.center().x() + 4.5 * u, body.center().y())
         << QPointF(body.center().x() - 3 * u, body.center().y() + 4 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(play);
}

void Cross(QPainter& p, const QRectF& b, const QColor& ink) {
    // The stroke grows with the box, 2 pixels at width 11, while the inset of the end points below
    // stays at 1.
    p.setPen(Ink(ink, b.width() / 5.5));
    p.drawLine(b.topLeft() + QPointF(1, 1), b.bottomRight() - QPointF(1, 1));
    p.drawLine(b.topRight() + QPointF(-1, 1), b.bottomLeft() + QPointF(1, -1));
}

void Lines(QPainter& p, const QRectF& b, const QColor& ink) {
    p.setPen(Ink(ink, b.width() / 6.5));
    // Fractions of the box height, which put the middle line at the centre and the others equally
    // far from it.
    for (qreal y : {0.2, 0.5, 0.8}) {
        const qreal at = b.top() + y * b.height();
        p.drawLine(QPointF(b.left() + 0.5, at), QPointF(b.right() - 0.5, at));
    }
}

// Half a disc filled: "change the look".
void Contrast(QPainter& p, const QRectF& b, const QColor& ink) {
    p.setPen(Ink(ink, b.width() / 7.0));
    p.setBrush(Qt::NoBrush);
    const QRectF r = b.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawEllipse(r);
    QPainterPath half;
    half.moveTo(r.center());
    // Starts at the top and runs 180 degrees counterclockwise, so the left half is filled.
    half.arcTo(r, 90, 180);
    half.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(half);
}

void Question(QPainter& p, const QRectF& b, const QColor& ink) {
    QFont font("DejaVu Sans", 1, QFont::Black);
    // Larger than the box because a pixel size covers the font's full height, of which the
    // question mark fills only a part.
    font.setPixelSize(static_cast<int>(b.height() * 1.35));
    p.setFont(font);
    p.setPen(ink);
    // Growing the rectangle by 4 on all sides keeps the centre and gives the oversized character
    // room.
    p.drawText(b.adjusted(-4, -4, 4, 4), Qt::AlignCenter, "?");
}

void House(QPainter& p, const QRectF& b, const QColor& ink) {
    const qreal w = b.width(), h = b.height();
    QPolygonF roof;
    roof << QPointF(b.left(), b.top() + 0.5 * h) << QPointF(b.center().x(), b.top())
         << QPointF(b.right(), b.top() + 0.5 * h);
    p.setPen(Ink(ink, w / 7.0));
    p.setBrush(Qt::NoBrush);
    // An open polyline, so the roof has two slopes and no line along its base.
    p.drawPolyline(roof);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath body;
    body.addRect(QRectF(b.left() + 0.18 * w, b.top() + 0.45 * h, 0.64 * w, 0.55 * h));
    QPainterPath door;
    door.addRect(QRectF(b.center().x() - 0.1 * w, b.top() + 0.68 * h, 0.2 * w, 0.32 * h));
    // The door is cut out of the wall instead of painted, so whatever lies behind the icon shows
    // through. Both reach the bottom edge: 0.45 + 0.55 and 0.68 + 0.32 of the height.
    p.drawPath(body.subtracted(door));
}

// The brand mark: a ring around a play triangle.
void Logo(QPainter& p, const QRectF& b, const QColor& ink) {
    const qreal u = b.width() / 34.0;
    p.setPen(Ink(ink, 3 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(b.center(), 15 * u, 15 * u);
    QPolygonF play;
    play << QPointF(b.center().x() - 5 * u, b.center().y() - 8 * u)
         << QPointF(b.center().x() + 9 * u, b.center().y())
         << QPointF(b.center().x() - 5 * u, b.center().y() + 8 * u);
    // Stroking the filled triangle in the same ink rounds its corners and adds one unit on each
    // side.
    p.setPen(Ink(ink, 2 * u));
    p.setBrush(ink);
    p.drawPolygon(play);
}

}  // namespace

void DrawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // There is no default branch, so a value outside these cases draws nothing. A new icon needs a
    // case here.
    switch (icon) {
        case Icon::Mpeg1:
            FilmFrame(p, box, ink, "1");
            break;
        case Icon::Mpeg2:
            FilmFrame(p, box, ink, "2");
            break;
        case Icon::VideoCd:
            Disc(p, box, ink, false);
            break;
        case Icon::Dvd:
            Disc(p, box, ink, true);
            break;
        case Icon::Divx:
            Bolt(p, box, ink);
            break;
        case Icon::Avi:
            Clapperboard(p, box, ink);
            break;
        case Icon::Exit:
            Cross(p, box, ink);
            break;
        case Icon::Menu:
            Lines(p, box, ink);
            break;
        case Icon::Skin:
            Contrast(p, box, ink);
            break;
        case Icon::Help:
            Question(p, box, ink);
            break;
        case Icon::Home:
            House(p, box, ink);
            break;
        case Icon::Logo:
            Logo(p, box, ink);
            break;
    }
    p.restore();
}

}  // namespace skinpainter
