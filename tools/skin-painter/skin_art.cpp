/*
 * Paints a theme's face, button strips and welcome picture with QPainter. The face and the buttons
 * are drawn with antialiasing on transparent layers, and Flatten then turns each layer into a
 * 24-bit picture in which faint pixels become magenta and the rest opaque. Buttons supplies the
 * rectangles from which PaintStrip takes both its frame size and the piece of the finished face to
 * use as background, so PaintFace has to run before PaintStrip. The layout is in fixed pixels
 * around the face size and the theme's modeTop and toolTop, so a moved part has to be checked
 * against its neighbours.
 */
#include "skin_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <utility>

namespace skinpainter {
namespace {

constexpr QRgb kMagenta = 0xFF00FF;
// Six tiles and five gaps take 6 * 70 + 5 * 8 = 460 pixels, which leaves 15 on each side of the
// 490-pixel face.
constexpr int kModeWidth = 70, kModeHeight = 78, kModeGap = 8;
constexpr int kToolSize = 26, kToolGap = 6;

QColor Mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Sizes are in pixels, not points, so the text keeps fitting the fixed boxes whatever the screen
// resolution Qt reports.
QFont Font(int pixels, QFont::Weight weight, qreal spacing = 0) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    font.setWeight(weight);
    if (spacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Mostly transparent pixels lie outside (magenta); the rest are laid over
// `under` and become opaque.
QImage Flatten(const QImage& layer, const QImage& under) {
    QImage out(layer.size(), QImage::Format_RGB888);
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            const QRgb top = layer.pixel(x, y);
            const int a = qAlpha(top);
            if (a < 128) {
                out.setPixel(x, y, kMagenta);
                continue;
            }
            const QRgb bottom = under.pixel(x, y);
            // The layer's colour already carries its alpha, so only the background is scaled. With
            // a = 128, a white pixel is stored as 128; over a background of 100 it gives (128 *
            // 255 + 100 * 127) / 255 = 177.
            auto blend = [a](int t, int b) { return (t * 255 + b * (255 - a)) / 255; };
            // `top` is premultiplied: colour + under * (1 - alpha).
            out.setPixel(x, y,
                         qRgb(std::min(255, blend(qRed(top), qRed(bottom))),
                              std::min(255, blend(qGreen(top), qGreen(bottom))),
                              std::min(255, blend(qBlue(top), qBlue(bottom)))));
        }
    }
    return out;
}

// The fill is needed because a new QImage holds uninitialised memory. Flatten relies on the
// premultiplied format chosen here.
QImage Layer(int w, int h) {
    QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

QPainterPath OutlinePath(const Theme& t) {
    QPainterPath path;
    // The half-pixel inset puts the outline on the centres of the border pixels, from 0.5 to 489.5
    // across and 0.5 to 238.5 down.
    const QRectF all(0.5, 0.5, kFaceWidth - 1, kFaceHeight - 1);
    switch (t.outline) {
        case Outline::Rounded:
            path.addRoundedRect(all, 26, 26);
            break;
        case Outline::Chamfered: {
            const qreal c = 30, l = all.left(), r = all.right(), tp = all.top(), b = all.bottom();
            QPolygonF shape;
            shape << QPointF(l + c, tp) << QPointF(r - c, tp) << QPointF(r, tp + c)
                  << QPointF(r, b - c) << QPointF(r - c, b) << QPointF(l + c, b)
                  << QPointF(l, b - c) << QPointF(l, tp + c);
            path.addPolygon(shape);
            path.closeSubpath();
            break;
        }
        case Outline::Tabbed: {
            QPainterPath body, tab;
            // The body starts 24 pixels lower to leave room for the tab, which reaches down to
            // 60.5 and so overlaps it. Uniting the two gives a single outline, with no rim line
            // drawn across the join.
            body.addRoundedRect(QRectF(0.5, 24.5, kFaceWidth - 1, kFaceHeight - 25), 22, 22);
            tab.addRoundedRect(QRectF(12.5, 0.5, 250, 60), 16, 16);
            path = body.united(tab);
            break;
        }
    }
    return path.simplified();
}

// The porthole of the Ember skin: the desktop shows through the logo's ring.
QPointF PortholeCentre() { return QPointF(47, 46); }

void PaintTitle(QPainter& p, const Theme& t) {
    const bool tab = t.outline == Outline::Tabbed;
    const QPointF logo = tab ? QPointF(44, 31) : PortholeCentre();
    const int x = tab ? 70 : 80;
    const int titleBase = tab ? 32 : 48;
    // The ring replaces the logo here because PaintFace later cuts a hole of radius 12.5 at the
    // same centre. The 5-pixel pen on radius 17 covers 14.5 to 19.5, so the hole stays clear of
    // it.
    if (t.outline == Outline::Chamfered) {
        p.setPen(QPen(t.accent, 5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(logo, 17, 17);
        p.setPen(QPen(t.rim, 1.5));
        p.drawEllipse(logo, 20.5, 20.5);
    } else {
        DrawIcon(p, Icon::Logo, QRectF(logo.x() - 19, logo.y() - 19, 38, 38), t.accent);
    }
    p.setFont(Font(tab ? 24 : 28, QFont::Bold));
    p.setPen(t.title);
    p.drawText(QPointF(x, titleBase), "Kavelo");
    p.setFont(Font(tab ? 10 : 11, QFont::DemiBold, 2.2));
    p.setPen(t.subtitle);
    p.drawText(QPointF(x + 2, titleBase + (tab ? 15 : 17)), "VIDEO CONVERT");
}

// A texture of its own for each skin, under everything else.
void PaintTexture(QPainter& p, const Theme& t) {
    switch (t.outline) {
        case Outline::Rounded: {  // a cool light falling from the top right
            QRadialGradient light(QPointF(430, -30), 260);
            QColor glow = t.accent;
            glow.setAlpha(46);
            light.setColorAt(0, glow);
            light.setColorAt(1, Qt::transparent);
            p.fillRect(QRect(0, 0, kFaceWidth, kFaceHeight), light);
            break;
        }
        case Outline::Chamfered:  // brushed metal
            for (int y = 0; y < kFaceHeight; y += 2) {
                // The remainder spreads the alpha unevenly over 5 to 15 without random numbers, so
                // each run paints the same lines: rows 0, 2 and 4 get 5, 13 and 10.
                const int alpha = 5 + (y * 37 % 11);
                p.fillRect(0, y, kFaceWidth, 1, QColor(255, 255, 255, alpha));
            }
            break;
        case Outline::Tabbed: {  // a soft wave along the bottom
            QPainterPath wave;
            wave.moveTo(0, 200);
            wave.cubicTo(120, 170, 260, 236, 490, 186);
            wave.lineTo(490, kFaceHeight);
            wave.lineTo(0, kFaceHeight);
            wave.closeSubpath();
            QColor tint = t.accent;
            tint.setAlpha(28);
            p.fillPath(wave, tint);
            break;
        }
    }
}

void PaintTray(QPainter& p, const Theme& t) {
    // The tray reaches 7.5 pixels above and below the mode tiles and 4.5 past the row's ends,
    // since the row runs from 15 to 475 and the tray from 10.5 to 479.5.
    const QRectF tray(10.5, t.modeTop - 7.5, kFaceWidth - 21, kModeHeight + 15);
    p.setPen(Qt::NoPen);
    p.setBrush(t.tray);
    p.drawRoundedRect(tray, 16, 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(t.gloss, 1));
    p.drawLine(QPointF(tray.left() + 16, tray.bottom() + 0.5),
               QPointF(tray.right() - 16, tray.bottom() + 0.5));
}

void PaintFooter(QPainter& p, const Theme& t) {
    // Both lines hang from the mode row. The second box ends at modeTop + 78 + 18 + 17 + 16 =
    // modeTop + 129, so modeTop may be at most 110 on a face 239 pixels high.
    const int top = t.modeTop + kModeHeight + 18;
    p.setPen(t.subtitle);
    p.setFont(Font(11, QFont::DemiBold, 0.4));
    p.drawText(
        QRectF(30, top, kFaceWidth - 60, 18), Qt::AlignCenter,
        "MPEG-1 \u00b7 MPEG-2 \u00b7 VideoCD \u00b7 SuperVCD \u00b7 DVD \u00b7 DivX \u00b7 AVI");
    QColor hint = t.subtitle;
    hint.setAlphaF(0.75);
    p.setPen(hint);
    p.setFont(Font(10, QFont::Normal));
    p.drawText(QRectF(40, top + 17, kFaceWidth - 80, 16), Qt::AlignCenter,
               "Pick a mode  \u2014  right-click anywhere for the menu");
}

void PaintModeButton(QPainter& p, const Theme& t, const QRectF& r, int state, const ButtonSpec& b) {
    const bool pressed = state == 1, hover = state == 2, spare = state == 3;
    const QRectF tile = r.adjusted(3.5, 3.5, -3.5, -3.5);
    QColor top = t.tileTop, bottom = t.tileBottom;
    if (hover) {
        top = Mix(top, t.accent, 0.16);
        bottom = Mix(bottom, t.accent, 0.10);
    } else if (pressed) {
        // Swapping the gradient's ends puts the darker or lighter end on the other side, so a
        // pressed tile looks lit the opposite way.
        std::swap(top, bottom);
        top = Mix(top, Qt::black, 0.10);
    }
    if (hover || pressed) {
        QColor glow = t.accent;
        glow.setAlpha(hover ? 90 : 60);
        p.setPen(QPen(glow, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(-1, -1, 1, 1), 12, 12);
    }
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setBrush(fill);
    p.setPen(QPen(hover || pressed ? t.accent : t.tileBorder, hover || pressed ? 1.6 : 1));
    p.drawRoundedRect(tile, 11, 11);
    // Icon and label move one pixel right and down together while pressed; the tile itself stays
    // in place.
    const qreal shift = pressed ? 1 : 0;
    QColor ink = hover || pressed ? t.accent : t.icon;
    QColor label = t.label;
    if (spare) ink = label = Mix(t.icon, t.tileBottom, 0.55);
    DrawIcon(p, b.icon, QRectF(r.center().x() - 17 + shift, r.top() + 11 + shift, 34, 34), ink);
    p.setFont(Font(12, QFont::Bold, 0.3));
    p.setPen(label);
    p.drawText(QRectF(r.left() + shift, r.top() + 50 + shift, r.width(), 18), Qt::AlignCenter,
               b.label);
}

// Uses the same state numbers as PaintModeButton. The icon is centred from its own size: 11 pixels
// in a 26-pixel button run from 7.5 to 18.5.
void PaintToolButton(QPainter& p, const Theme& t, const QRectF& r, int state, Icon icon) {
    const bool pressed = state == 1, hover = state == 2, spare = state == 3;
    const QColor active = icon == Icon::Exit ? t.danger : t.accent;
    const QRectF disc = r.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? active : pressed ? active.darker(125) : t.toolFace);
    p.drawEllipse(disc);
    const qreal shift = pressed ? 1 : 0;
    QColor ink = hover || pressed ? QColor(Qt::white) : t.toolIcon;
    if (spare) ink = Mix(t.toolIcon, t.faceBottom, 0.6);
    const qreal size = icon == Icon::Help ? 10 : 11;
    DrawIcon(
        p, icon,
        QRectF(r.center().x() - size / 2 + shift, r.center().y() - size / 2 + shift, size, size),
        ink);
}

}  // namespace

// PaintStrip and skin.ini both take their positions from this list. Numbers run from 1 to 11, the
// six mode buttons first.
std::vector<ButtonSpec> Buttons(const Theme& t) {
    std::vector<ButtonSpec> list;
    const Icon modeIcons[6] = {Icon::Mpeg1, Icon::Mpeg2, Icon::VideoCd,
                               Icon::Dvd,   Icon::Divx,  Icon::Avi};
    const char* labels[6] = {"MPG1", "MPG2", "VCD", "DVD", "DivX", "AVI"};
    const int rowWidth = 6 * kModeWidth + 5 * kModeGap;
    for (int i = 0; i < 6; ++i) {
        const int x = (kFaceWidth - rowWidth) / 2 + i * (kModeWidth + kModeGap);
        list.push_back({i + 1, QString("ctrl%1.bmp").arg(i + 1),
                        QRect(x, t.modeTop, kModeWidth, kModeHeight), true, modeIcons[i],
                        labels[i]});
    }
    // Tools from the right edge leftwards: exit, menu, skin, help, home page.
    const Icon tools[5] = {Icon::Exit, Icon::Menu, Icon::Skin, Icon::Help, Icon::Home};
    const int right = kFaceWidth - (t.outline == Outline::Chamfered ? 40 : 24);
    for (int i = 0; i < 5; ++i) {
        const int number = 7 + i;
        // Counting leftwards from the right edge, the tools start at 440, 408, 376, 344 and 312,
        // or 16 pixels further left on the chamfered outline, whose corners are cut.
        const int x = right - kToolSize - i * (kToolSize + kToolGap);
        // Button 11 keeps its number for skin.ini, but its strip is named ctrl12.bmp, so file name
        // and number differ for this one.
        const QString file = number == 11 ? "ctrl12.bmp" : QString("ctrl%1.bmp").arg(number);
        list.push_back(
            {number, file, QRect(x, t.toolTop, kToolSize, kToolSize), false, tools[i], QString()});
    }
    return list;
}

QImage PaintFace(const Theme& t) {
    QImage layer = Layer(kFaceWidth, kFaceHeight);
    QPainter p(&layer);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPainterPath outline = OutlinePath(t);
    QLinearGradient body(0, 0, 0, kFaceHeight);
    body.setColorAt(0, t.faceTop);
    body.setColorAt(1, t.faceBottom);
    p.fillPath(outline, body);
    // A soft gloss over the upper part.
    QLinearGradient gloss(0, 0, 0, 120);
    gloss.setColorAt(0, t.gloss);
    gloss.setColorAt(1, Qt::transparent);
    p.fillPath(outline, gloss);
    // The texture fills whole rectangles, so without this clip it would colour the corners outside
    // the outline.
    p.setClipPath(outline);
    PaintTexture(p, t);
    PaintTray(p, t);
    PaintTitle(p, t);
    PaintFooter(p, t);
    // The rim is centred on the outline; with the clip still on, the outer half of its 2-pixel pen
    // would be lost.
    p.setClipping(false);
    p.setPen(QPen(t.rim, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    if (t.outline == Outline::Chamfered) {
        // Clear mode sets the covered pixels to transparent whatever the brush colour, and Flatten
        // then makes them magenta. This has to come after all other painting, or later strokes
        // could fill the hole again.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(PortholeCentre(), 12.5, 12.5);
    }
    p.end();
    // The outline's half-covered edge pixels are blended with the rim colour, so no magenta mixes
    // into the border.
    QImage under(layer.size(), QImage::Format_RGB32);
    under.fill(t.rim);
    return Flatten(layer, under);
}

QImage PaintStrip(const Theme& t, const ButtonSpec& b, const QImage& face) {
    const int w = b.place.width(), h = b.place.height();
    QImage strip(w * 4, h, QImage::Format_RGB888);
    // The piece under the button has the same size as a frame, so Flatten can read both at the
    // same x and y. Soft button edges thus fade into the face's own colours at that spot.
    const QImage under = face.copy(b.place).convertToFormat(QImage::Format_RGB32);
    QPainter out(&strip);
    for (int state = 0; state < 4; ++state) {
        QImage layer = Layer(w, h);
        QPainter p(&layer);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        if (b.mode) {
            PaintModeButton(p, t, QRectF(0, 0, w, h), state, b);
        } else {
            PaintToolButton(p, t, QRectF(0, 0, w, h), state, b.icon);
        }
        p.end();
        // Each frame is opaque by now and the four fill the strip completely, which is why the
        // strip needs no initial fill. A mode strip is 280 by 78 pixels, a tool strip 104 by 26.
        out.drawImage(state * w, 0, Flatten(layer, under));
    }
    return strip;
}

QImage PaintWelcome(const Theme& t) {
    QImage picture(320, 240, QImage::Format_RGB888);
    QPainter p(&picture);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QLinearGradient body(0, 0, 0, 240);
    body.setColorAt(0, t.faceTop);
    body.setColorAt(1, t.faceBottom);
    // The gradient covers the whole picture, so nothing lies outside and neither a layer nor
    // Flatten is needed.
    p.fillRect(picture.rect(), body);
    DrawIcon(p, Icon::Logo, QRectF(124, 46, 72, 72), t.accent);
    p.setPen(t.title);
    p.setFont(Font(20, QFont::Bold));
    p.drawText(QRectF(0, 132, 320, 28), Qt::AlignCenter, "Kavelo Video Convert");
    p.setPen(t.subtitle);
    p.setFont(Font(12, QFont::Normal));
    p.drawText(QRectF(0, 164, 320, 20), Qt::AlignCenter, "The video shows here while it converts");
    return picture;
}

}  // namespace skinpainter
