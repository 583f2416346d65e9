/*
 * Converts a picture into a region through a one-bit mask keyed on magenta.
 */
#include "shape_region.h"

#include <QBitmap>

namespace kavelo::convert {

QRegion shapeRegionOf(const QImage& picture) {
    const QImage mask = picture.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskOutColor);
    return QRegion(QBitmap::fromImage(mask));
}

}  // namespace kavelo::convert
