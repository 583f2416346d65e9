#include "banner_menu.h"

#include <QPainter>

#include "app_config.h"

namespace plovex {

TBannerMenu::TBannerMenu(QWidget* parent) : QMenu(parent) {
    setContentsMargins(kBannerWidth, 0, 0, 0);
}

QRect TBannerMenu::BannerRect() const { return QRect(0, 0, kBannerWidth, height()); }

void TBannerMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    QPainter painter(this);
    MenuBannerDrawItem(painter, BannerRect());
}

// Row by row from the bottom: RGB(255 - k, 255 - k, 255) with k growing by one
// per row up to 255, then the title upwards from the bottom-left corner.
void TBannerMenu::MenuBannerDrawItem(QPainter& painter, const QRect& item) const {
    int k = item.height() / 255;
    for (int y = item.bottom(); y >= item.top(); --y) {
        painter.fillRect(item.left(), y, item.width(), 1, QColor(255 - k, 255 - k, 255));
        if (k < 255) ++k;
    }
    QFont font = this->font();
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(QColor(254, 14, 0));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(item.left() + 2, item.bottom() - 3);
    painter.rotate(-90);
    painter.drawText(QPoint(0, painter.fontMetrics().ascent()), config::kProductName);
}

}  // namespace plovex
