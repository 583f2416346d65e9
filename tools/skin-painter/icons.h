// Vector icons for the skin buttons, each drawn into a square box.
#pragma once
#include <QColor>
#include <QRectF>

class QPainter;

namespace skinpainter {

enum class Icon { Mpeg1, Mpeg2, VideoCd, Dvd, Divx, Avi, Exit, Menu, Skin, Help, Home, Logo };

void DrawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& ink);

}  // namespace skinpainter
