#include "my_label.h"

#include <QPainter>

namespace plovex {

TMyLabel::TMyLabel(QWidget* parent) : QLabel(parent) {}

void TMyLabel::SetPreColor(const QColor& colour) {
    preColor_ = colour;
    repaint();
}

void TMyLabel::SetBkColor(const QColor& colour) {
    bkColor_ = colour;
    repaint();
}

void TMyLabel::SetAutoSize(bool on) {
    if (!on) return;
    adjustSize();
    resize(width() + 1, height());
}

void TMyLabel::paintEvent(QPaintEvent* event) {
    // The label's own painting first (frame, background, caption at the
    // top-left, which the shade copy then covers).
    QLabel::paintEvent(event);
    QPainter p(this);
    p.setFont(font());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    p.setPen(bkColor_);
    p.drawText(rect(), flags, text());
    p.setPen(preColor_);
    p.drawText(rect().translated(2, 2), flags, text());
}

}  // namespace plovex
