// Shared drawing helpers of convert-art.
#pragma once
#include <QColor>
#include <QImage>

namespace kavelo::art {

// Outside colour of every picture: the dialog and the buttons treat it as transparent.
inline const QColor kMagenta(255, 0, 255);

// Writes pictures with their magenta background as 24-bit BMP.
bool saveBmp(const QImage& image, const QString& path);

// Puts an antialiased glyph (ARGB, transparent outside) over the background
// it will sit on, and makes every pixel the glyph does not touch magenta, so
// edges are blended with the real background instead of with magenta.
QImage glyphOver(const QImage& glyph, const QImage& background);

}  // namespace kavelo::art
