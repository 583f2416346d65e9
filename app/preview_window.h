// TfrmPreview: the window the engine draws the video into while a conversion
// runs. It is a native X11 window; PreviewWindowId() is what the engine gets.
#pragma once
#include <QWidget>

class QLabel;

namespace plovex {

class TfrmPreview : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPreview(QWidget* parent = nullptr);
    unsigned long PreviewWindowId();

    QLabel* Image1;

signals:
    // The user closed the window (its close box): the conversion dialog
    // clears its preview check box.
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace plovex
