// TMyLabel: a label that writes its caption twice, in a shade colour at
// (0, 0) and in its main colour at (2, 2), for a raised title look.
#pragma once
#include <QColor>
#include <QLabel>

namespace plovex {

class TMyLabel : public QLabel {
    Q_OBJECT
public:
    explicit TMyLabel(QWidget* parent = nullptr);

    QColor PREColor() const { return preColor_; }
    void SetPreColor(const QColor& colour);
    QColor BKColor() const { return bkColor_; }
    void SetBkColor(const QColor& colour);
    // Fits the label to its caption and widens it by one pixel.
    void SetAutoSize(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor preColor_ = Qt::black;
    QColor bkColor_ = Qt::black;
};

}  // namespace plovex
