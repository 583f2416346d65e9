// The owner-drawn look of the main window's menus: engraved separators and
// 142 x 51 skin pictures for items that carry a picture and no text.
#pragma once
#include <QProxyStyle>

namespace plovex {

inline constexpr int kSkinItemWidth = 142;
inline constexpr int kSkinItemHeight = 51;
inline constexpr int kSeparatorHeight = 8;

class TMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    TMenuStyle();
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace plovex
