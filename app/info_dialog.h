// TInfoDlg: the modal dialog that shows a file's information or a notice.
#pragma once
#include <QDialog>
#include <QStringList>

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace plovex {

class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TInfoDlg(QWidget* parent = nullptr);
    void AddLine(const QString& line);
    // Caption and lines (a line's own CR LF breaks it), read from the top.
    void SetLines(const QString& caption, const QStringList& lines);

    QFrame* Bevel1;
    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace plovex
