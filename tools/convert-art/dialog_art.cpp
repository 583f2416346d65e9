/*
 * Paints the dialog panel and the frame sheets of its buttons with QPainter and saves them as five
 * BMP files. The panel is rendered once, and strip() cuts from it the patch below each button,
 * runs a glyph painter once per frame and blends the results over that patch. The button
 * rectangles are therefore panel coordinates, and a change to the panel also changes the button
 * sheets. Drawing the captions needs a QGuiApplication to exist first.
 */
#include "dialog_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "art_common.h"

namespace kavelo::art {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 120;
constexpr int kStripHeight = 26;

enum class Frame { Normal, Pressed, Hover };
// The order here is the order in the sheets, and strip() reserves room for exactly three: 13-pixel
// frames land at x = 0, 13 and 26 of a 39-pixel sheet.
constexpr Frame kFrames[] = {Frame::Normal, Frame::Pressed, Frame::Hover};

using GlyphPainter = std::function<void(QPainter&, QSize, Frame)>;

QImage transparentImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialized pixels, so the fill is what makes the untouched area
    // transparent.
    image.fill(Qt::transparent);
    return image;
}

// Hard outline: half-covered edge pixels join the window, the rest are magenta.
QImage flattenOutline(const QImage& argb) {
    QImage out(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // ARGB32 is not premultiplied, so an edge pixel with alpha 128 keeps its full colour
            // when the alpha is dropped, while one with 127 turns magenta.
            dst[x] = qAlpha(src[x]) >= 128 ? qRgb(qRed(src[x]), qGreen(src[x]), qBlue(src[x]))
                                           : kMagenta.rgb();
        }
    }
    return out;
}

QPainterPath outline() {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 12, 12);
    return path;
}

void paintPanel(QPainter& p) {
    const QPainterPath shape = outline();
    QLinearGradient body(0, kStripHeight, 0, kHeight);
    body.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    body.setColorAt(1, QColor(0xd3, 0xdc, 0xe8));
    p.fillPath(shape, body);

    QPainterPath strip;
    strip.addRect(0, 0, kWidth, kStripHeight);
    QLinearGradient title(0, 0, 0, kStripHeight);
    title.setColorAt(0, QColor(0x3d, 0x66, 0xa0));
    title.setColorAt(1, QColor(0x1d, 0x37, 0x5e));
    // The intersection keeps the title bar inside the rounded top corners. The orange line below
    // needs none, because at y = 26 the 12-pixel corners have already ended.
    p.fillPath(shape.intersected(strip), title);
    p.fillRect(QRectF(0, kStripHeight, kWidth, 2), QColor(0xf0, 0x8a, 0x24));

    // The well behind the percentage label.
    QPainterPath well;
    // The half-pixel offsets centre the 1-pixel pen on whole pixels, which keeps the straight
    // edges sharp under antialiasing.
    well.addRoundedRect(QRectF(250.5, 82.5, 63, 23), 5, 5);
    p.fillPath(well, QColor(0xe8, 0xed, 0xf4));
    p.setPen(QPen(QColor(0xa5, 0xb3, 0xc7), 1));
    p.drawPath(well);

    // Drawn last, over the ends of the title bar and the orange line. The outline runs along the
    // image border, so on the straight sides only the inner half of the 2-pixel pen is visible.
    p.setPen(QPen(QColor(0x22, 0x3a, 0x60), 2));
    p.drawPath(shape);
}

QImage background() {
    QImage argb = transparentImage({kWidth, kHeight});
    QPainter p(&argb);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p);
    p.end();
    return flattenOutline(argb);
}

// Three frames side by side, each blended over the background at `place`.
QImage strip(const QImage& bg, QRect place, const GlyphPainter& paint) {
    // The place must lie inside the panel, as QImage::copy fills anything beyond it with zero
    // pixels instead of background.
    const QImage under = bg.copy(place);
    QImage out(place.width() * 3, place.height(), QImage::Format_RGB32);
    QPainter sheet(&out);
    int x = 0;
    for (Frame frame : kFrames) {
        QImage glyph = transparentImage(place.size());
        QPainter p(&glyph);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The pressed look is a shift by one pixel, so painters leave space at the right and
        // bottom. A 64-wide caption button ends at 62.5, at 63 with its pen, and at 64 when
        // shifted.
        if (frame == Frame::Pressed) p.translate(1, 1);
        paint(p, place.size(), frame);
        p.end();
        sheet.drawImage(x, 0, glyphOver(glyph, under));
        x += place.width();
    }
    return out;
}

void paintClose(QPainter& p, QSize size, Frame frame) {
    // The width serves for both sides, giving an 11 x 11 square in the 13 x 15 cell. It is filled
    // only when hovered or pressed; otherwise the cross is the whole glyph.
    QRectF box(0.5, 1.5, size.width() - 2, size.width() - 2);
    if (frame != Frame::Normal) {
        QColor fill = frame == Frame::Hover ? QColor(0xdd, 0x4b, 0x3e) : QColor(0xa8, 0x32, 0x2a);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 3, 3);
    }
    p.setPen(QPen(frame == Frame::Normal ? QColor(0xe4, 0xec, 0xf6) : Qt::white, 1.6, Qt::SolidLine,
                  Qt::RoundCap));
    const QRectF cross = box.adjusted(3.2, 3.2, -3.2, -3.2);
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
}

void paintInfo(QPainter& p, QSize size, Frame frame) {
    const QRectF disc(1.5, 1.5, size.width() - 4, size.height() - 4);
    QLinearGradient fill(0, 0, 0, size.height());
    if (frame == Frame::Hover) {
        fill.setColorAt(0, QColor(0x74, 0xae, 0xf5));
        fill.setColorAt(1, QColor(0x35, 0x72, 0xca));
    } else if (frame == Frame::Pressed) {
        fill.setColorAt(0, QColor(0x2a, 0x5f, 0xab));
        fill.setColorAt(1, QColor(0x1a, 0x42, 0x7d));
    } else {
        fill.setColorAt(0, QColor(0x58, 0x96, 0xe3));
        fill.setColorAt(1, QColor(0x27, 0x5e, 0xb2));
    }
    p.setPen(QPen(QColor(0x1b, 0x3c, 0x6e), 1));
    p.setBrush(fill);
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal cx = disc.center().x();
    // The dot and the stem have fixed sizes and do not scale with the disc. In the 24-pixel cell
    // the disc spans 1.5 to 21.5, the dot 4.9 to 8.5 and the stem 10 to 19.
    p.drawEllipse(QPointF(cx, disc.top() + 5.2), 1.8, 1.8);
    p.drawRoundedRect(QRectF(cx - 1.6, disc.top() + 8.5, 3.2, 9), 1.2, 1.2);
}

void paintCaptionButton(QPainter& p, QSize size, Frame frame, QColor top, QColor bottom,
                        const QString& caption) {
    const QRectF box(0.5, 0.5, size.width() - 2, size.height() - 2);
    // Hover brightens only the upper colour, while pressing darkens both ends of the gradient.
    QColor hi = frame == Frame::Hover ? top.lighter(115) : top;
    QColor lo = frame == Frame::Pressed ? bottom.darker(120) : bottom;
    if (frame == Frame::Pressed) hi = hi.darker(112);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, hi);
    fill.setColorAt(1, lo);
    p.setPen(QPen(bottom.darker(150), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(QPointF(box.left() + 4, box.top() + 1.5), QPointF(box.right() - 4, box.top() + 1.5));
    QFont font("DejaVu Sans");
    // A size in pixels keeps the caption independent of the screen resolution.
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    // The translucent black copy, one pixel lower, must come before the white caption to serve as
    // its shadow.
    p.setPen(QColor(0, 0, 0, 70));
    p.drawText(box.translated(0, 1), Qt::AlignCenter, caption);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, caption);
}

}  // namespace

bool writeDialogArt(const QDir& out) {
    const QImage bg = background();
    const QColor green(0x57, 0xb8, 0x5b), darkGreen(0x2b, 0x86, 0x37);
    const QColor orange(0xec, 0x6d, 0x45), darkOrange(0xb5, 0x3b, 0x22);
    auto convert = [&](QPainter& p, QSize s, Frame f) {
        paintCaptionButton(p, s, f, green, darkGreen, "Convert");
    };
    auto cancel = [&](QPainter& p, QSize s, Frame f) {
        paintCaptionButton(p, s, f, orange, darkOrange, "Cancel");
    };
    // Convert and Cancel share one rectangle, so their sheets have the same size and are blended
    // with the same patch of the panel.
    const QRect convertPlace(247, 51, 64, 25);
    // The && chain stops at the first file that cannot be saved; those already written stay on
    // disk.
    return saveBmp(bg, out.filePath("dialog.bmp")) &&
           saveBmp(strip(bg, {298, 6, 13, 15}, paintClose), out.filePath("close.bmp")) &&
           saveBmp(strip(bg, {266, 26, 24, 24}, paintInfo), out.filePath("info.bmp")) &&
           saveBmp(strip(bg, convertPlace, convert), out.filePath("convert.bmp")) &&
           saveBmp(strip(bg, convertPlace, cancel), out.filePath("cancel.bmp"));
}

}  // namespace kavelo::art
