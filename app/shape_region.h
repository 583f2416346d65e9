// BuildShapeRegion: a window outline from a picture whose 0xFF00FF pixels are
// outside the window.
#pragma once
#include <QImage>
#include <QRegion>

namespace plovex {

// Each row's first and last opaque pixels form the outline polygon (a row
// without one repeats the previous row's points); transparent pixels between
// them become holes. Pictures taller than 1600 rows are cut at 1600.
QRegion BuildShapeRegion(const QImage& picture);

}  // namespace plovex
