/*
 * Builds the fixed-size notice window and feeds its read-only memo. Text arrives through AddLine,
 * either line by line or from SetLines, which first clears what was there; showing the window
 * centres it on the primary screen.
 */
#include "info_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace plovex {

// With CustomizeWindowHint only the parts listed here are requested: a title bar, but no close
// button.
TInfoDlg::TInfoDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("InfoDlg");
    setWindowTitle("File Information");
    setFixedSize(313, 314);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 297, 265);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(16, 16, 281, 249);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, palette().color(QPalette::Button));
    Memo1->setPalette(memo);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setGeometry(116, 284, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TInfoDlg::AddLine(const QString& line) { Memo1->appendPlainText(line); }

void TInfoDlg::SetLines(const QString& caption, const QStringList& lines) {
    setWindowTitle(caption);
    Memo1->clear();
    // Each line is a copy because replace edits it in place; the caller's list stays unchanged.
    for (QString line : lines) AddLine(line.replace("\r\n", "\n"));
    Memo1->moveCursor(QTextCursor::Start);
}

void TInfoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Runs at every show. On a 1920 by 1080 area starting at 0,0 the dialog goes to 959 - 156
        // = 803 and 539 - 156 = 383.
        move(screen->availableGeometry().center() - rect().center());
    }
}

}  // namespace plovex
