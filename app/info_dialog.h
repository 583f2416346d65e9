// TInfoDlg: the modal dialog that shows a file's information or a notice.
#pragma once
#include <QDialog>

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace plovex {

class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TInfoDlg(QWidget* parent = nullptr);
    void AddLine(const QString& line);

    QFrame* Bevel1;
    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace plovex
