// The look of one skin: its outline, palette and where its buttons sit.
#pragma once
#include <QColor>
#include <QString>
#include <vector>

namespace skinpainter {

enum class Outline { Rounded, Chamfered, Tabbed };

struct Theme {
    QString name;
    Outline outline;
    QColor faceTop, faceBottom, rim, gloss;
    QColor title, subtitle, tray;
    QColor tileTop, tileBottom, tileBorder;
    QColor accent, icon, label;
    QColor toolFace, toolIcon, danger;
    int modeTop;  // top of the mode-button row
    int toolTop;  // top of the tool-button row
};

std::vector<Theme> Themes();

}  // namespace skinpainter
