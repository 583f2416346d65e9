// The dialog's outline from its picture: every 0xFF00FF pixel is outside.
#pragma once
#include <QImage>
#include <QRegion>

namespace kavelo::convert {

QRegion shapeRegionOf(const QImage& picture);

}  // namespace kavelo::convert
