// Draws the pictures of one skin: the face, the button strips and the
// preview's welcome picture.
#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "icons.h"
#include "theme.h"

namespace skinpainter {

inline constexpr int kFaceWidth = 490;
inline constexpr int kFaceHeight = 239;

struct ButtonSpec {
    int number;    // the button's number in skin.ini
    QString file;  // its strip file
    QRect place;   // on the face
    bool mode;     // a large mode button (icon and label) or a small tool button
    Icon icon;
    QString label;  // mode buttons only
};

std::vector<ButtonSpec> Buttons(const Theme& theme);

// All return 24-bit pictures where 0xFF00FF marks what lies outside.
QImage PaintFace(const Theme& theme);
// Four frames side by side: normal, pressed, mouse over, and a dimmed spare.
QImage PaintStrip(const Theme& theme, const ButtonSpec& button, const QImage& face);
QImage PaintWelcome(const Theme& theme);

}  // namespace skinpainter
