/*
 * Fills an information dialog with a mail notice, the file's name and size and the engine's
 * report, one AddLine at a time. The memo is cleared first, so a dialog can be filled again;
 * showing it is left to the caller.
 */
#include "file_information.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include "app_config.h"
#include "info_dialog.h"

namespace plovex {
namespace {

// The size in bytes, or -1 when the file cannot be opened for reading.
qint64 ReadableSize(const QString& file) {
    // An empty file gives 0, so -1 in the size line marks a failed open.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.size() : -1;
}

}  // namespace

void FillFileInformation(TInfoDlg& dialog, const QString& file, const QString& engineText) {
    dialog.setWindowTitle("File Information");
    dialog.Memo1->clear();
    dialog.AddLine("Notice:");
    dialog.AddLine("    You can send Email to us about the information,");
    dialog.AddLine("    if the file can not be converted !");
    const QString rule(14, '-');
    dialog.AddLine(rule + "  " + config::kSupportEmail + "  " + rule);
    dialog.AddLine("File Name: " + QFileInfo(file).fileName());
    dialog.AddLine("");
    dialog.AddLine("File Size: " + QString::number(ReadableSize(file)));
    dialog.AddLine("");
    QString report = engineText;
    report.replace("\r\n", "\n");
    // One final line break is dropped, since split would turn it into an empty last line.
    if (report.endsWith('\n')) report.chop(1);
    for (const QString& line : report.split('\n')) dialog.AddLine(line);
    dialog.Memo1->moveCursor(QTextCursor::Start);
}

}  // namespace plovex
