// TAboutBox: the modal about box.
#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace plovex {

class TMyLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // These widgets are Qt children of the dialog or of Panel1, which delete them, so the pointers
    // own nothing.
    QFrame* Panel1;
    QLabel* ProgramIcon;
    TMyLabel* MyLabel1;
    QLabel* Version;
    QLabel* Notice;
    QLabel* HomePage;
    QLabel* Support;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Panel1 must already exist, since it becomes the label's parent.
    QLabel* Label(const QString& text, const QRect& place);
};

}  // namespace plovex
