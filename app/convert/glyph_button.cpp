/*
 * Draws one of three glyphs according to the mouse and reports clicks. The mouse handlers change
 * three flags and ask for a repaint, and paintEvent picks the glyph from them. tracking_ lasts
 * from press to release, while pressed_ also follows whether the pointer is inside.
 */
#include "glyph_button.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

namespace kavelo::convert {

GlyphButton::GlyphButton(QWidget* parent, const QImage& strip) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setStrip(strip);
}

void GlyphButton::setStrip(const QImage& strip) {
    // A strip 72 pixels wide gives frames of 24; columns left over by the division are not used.
    const int width = strip.width() / 3;
    for (int i = 0; i < 3; ++i) {
        QPixmap frame = QPixmap::fromImage(strip.copy(i * width, 0, width, strip.height()));
        frame.setMask(frame.createMaskFromColor(QColor(255, 0, 255)));
        glyphs_[i] = frame;
    }
    update();
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) painter.setOpacity(0.4);  // greyed out while unusable
    // Pressed wins over hovering, in the strip's order: 0 normal, 1 pressed, 2 mouse over.
    painter.drawPixmap(0, 0, glyphs_[pressed_ ? 1 : hovering_ ? 2 : 0]);
}

void GlyphButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    emit pressed();
    tracking_ = pressed_ = true;
    update();
}

void GlyphButton::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_) return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != pressed_) {
        pressed_ = inside;
        update();
    }
}

void GlyphButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) return;
    const bool inside = rect().contains(event->position().toPoint());
    // The flags are cleared before clicked() is emitted, so a slot that opens a modal box leaves
    // the button drawn at rest.
    tracking_ = pressed_ = false;
    update();
    if (inside) emit clicked();
}

void GlyphButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void GlyphButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void GlyphButton::changeEvent(QEvent* event) {
    // A button disabled in mid-press drops the press, so the later release emits no click.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        pressed_ = tracking_ = hovering_ = false;
    }
    QWidget::changeEvent(event);
    update();
}

}  // namespace kavelo::convert
