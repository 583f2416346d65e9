/*
 * Measures and paints menu items in two steps that have to agree, since the size returned for an
 * item decides the rectangle it is later painted in. Separators and picture-only items get their
 * own measurements and painting here. Every other item, and every other kind of control, goes on
 * to the Fusion style wrapped by the proxy.
 */
#include "menu_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace plovex {
namespace {

// Measuring and painting share this test, so an item can't be sized as a picture and then drawn as
// text. An item with both text and icon fails it and keeps the Fusion look.
bool IsSkinItem(const QStyleOptionMenuItem& item) {
    return item.menuItemType != QStyleOptionMenuItem::Separator && item.text.isEmpty() &&
           !item.icon.isNull();
}

}  // namespace

TMenuStyle::TMenuStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

QSize TMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && item) {
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            return QSize(size.width(), kSeparatorHeight);
        }
        // Gives 150 x 55: the 142 x 51 picture plus 4 pixels at each side and 2 above and below.
        if (IsSkinItem(*item)) return QSize(kSkinItemWidth + 8, kSkinItemHeight + 4);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void TMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // An engraved line: black, then white one row below.
        painter->fillRect(r, item->palette.color(QPalette::Window));
        painter->fillRect(r.left(), r.top() + 2, r.width(), 1, Qt::black);
        painter->fillRect(r.left(), r.top() + 3, r.width(), 1, Qt::white);
        return;
    }
    if (!IsSkinItem(*item)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool selected = item->state & State_Selected;
    painter->fillRect(r, item->palette.color(selected ? QPalette::Highlight : QPalette::Window));
    // In a row 150 wide the picture starts at (150 - 142) / 2 = 4. A wider menu keeps it centred,
    // and the 2 rows above match the height given by sizeFromContents.
    const QRect picture(r.left() + (r.width() - kSkinItemWidth) / 2, r.top() + 2, kSkinItemWidth,
                        kSkinItemHeight);
    painter->drawPixmap(picture, item->icon.pixmap(picture.size()));
}

}  // namespace plovex
