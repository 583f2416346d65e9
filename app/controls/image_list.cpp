/*
 * Cuts image strips into equal pixmap frames, turning a key colour transparent on the way, and
 * draws frames by index.
 */
#include "image_list.h"

#include <QPainter>

namespace plovex {

QImage MaskedImage(const QImage& image, QRgb colour) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Only the RGB bits are compared, so alpha plays no part in the match; 0 is fully
            // transparent black.
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) line[x] = 0;
        }
    }
    return out;
}

void TImageList::AddMasked(const QImage& strip, QRgb maskColour) {
    // A width of zero would keep the loop below from ever advancing.
    if (width_ <= 0 || strip.isNull()) return;
    const QImage masked = MaskedImage(strip, maskColour);
    // A strip 50 wide with 16-pixel frames gives frames at 0, 16 and 32.
    for (int x = 0; x + width_ <= masked.width(); x += width_) {
        frames_.push_back(QPixmap::fromImage(masked.copy(x, 0, width_, height_)));
    }
}

void TImageList::Add(const QImage& frame) {
    frames_.push_back(QPixmap::fromImage(frame.copy(0, 0, width_, height_)));
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const {
    if (index < 0 || index >= Count()) return;
    painter.drawPixmap(x, y, frames_[index]);
}

}  // namespace plovex
