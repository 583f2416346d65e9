// The main window's popup menu: a column on the left with a blue gradient and
// the product name written upwards in red, beside the ordinary items.
#pragma once
#include <QMenu>

namespace plovex {

inline constexpr int kBannerWidth = 22;

class TBannerMenu : public QMenu {
    Q_OBJECT
public:
    explicit TBannerMenu(QWidget* parent = nullptr);
    // The banner column as drawn (the menu's full height).
    QRect BannerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void MenuBannerDrawItem(QPainter& painter, const QRect& item) const;
};

}  // namespace plovex
