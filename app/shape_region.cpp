/*
 * Turns a colour-keyed picture into a window region in two passes. The first finds the outermost
 * opaque pixels of each row; the second cuts the keyed pixels between them out of a full rectangle
 * and clips the rest to the polygon through those ends. Both passes use the same converted image
 * and row limit, so entry y of the ends belongs to row y.
 */
#include "shape_region.h"

#include <QPolygon>
#include <algorithm>
#include <vector>

#include "controls/image_list.h"

namespace plovex {
namespace {

constexpr int kMaxRows = 1600;

struct RowEnds {
    std::vector<QPoint> left, right;
};

RowEnds FindRowEnds(const QImage& image, int rows) {
    RowEnds ends;
    // Kept outside the loop so that a row without opaque pixels still adds an entry. Such rows at
    // the very top add (0, 0).
    QPoint left(0, 0), right(0, 0);
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto opaque = [line](int x) { return (line[x] & 0xFFFFFF) != kTransparentColour; };
        for (int x = 0; x < image.width(); ++x) {
            if (opaque(x)) {
                left = QPoint(x, y);
                break;
            }
        }
        for (int x = image.width() - 1; x >= 0; --x) {
            if (opaque(x)) {
                right = QPoint(x, y);
                break;
            }
        }
        ends.left.push_back(left);
        ends.right.push_back(right);
    }
    return ends;
}

}  // namespace

QRegion BuildShapeRegion(const QImage& picture) {
    if (picture.isNull()) return QRegion();
    // Makes every pixel one 32-bit QRgb, which the scan line casts rely on.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int rows = std::min(image.height(), kMaxRows);
    const RowEnds ends = FindRowEnds(image, rows);

    QRegion region(0, 0, image.width(), rows);
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = ends.left[y].x(); x < ends.right[y].x(); ++x) {
            // The pixel is still in the region and is visited once, so the exclusive-or removes
            // it.
            if ((line[x] & 0xFFFFFF) == kTransparentColour) region ^= QRegion(x, y, 1, 1);
        }
    }
    QPolygon outline;
    for (const QPoint& p : ends.left) outline << p;
    // Down the left ends and back up the right ones, so the points run round the shape in order.
    for (auto it = ends.right.rbegin(); it != ends.right.rend(); ++it) outline << *it;
    return region & QRegion(outline, Qt::OddEvenFill);
}

}  // namespace plovex
