// The dialog's image buttons: three glyphs cut from a magenta-transparent
// strip (normal, pressed, mouse over).
#pragma once
#include <QPixmap>
#include <QWidget>

namespace kavelo::convert {

class GlyphButton : public QWidget {
    Q_OBJECT
public:
    GlyphButton(QWidget* parent, const QImage& strip);
    void setStrip(const QImage& strip);

signals:
    void pressed();
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap glyphs_[3];
    bool pressed_ = false, tracking_ = false, hovering_ = false;
};

}  // namespace kavelo::convert
