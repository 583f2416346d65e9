// The shell's windows, created once at start-up in a fixed order and kept for
// the whole run.
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace plovex {

class TForm1;
class TfrmPreview;
class TAboutBox;
class TInfoDlg;

struct ShellForms {
    TForm1* Form1 = nullptr;
    QWidget* frmConvert = nullptr;  // the conversion dialog, when one is built
    TfrmPreview* frmPreview = nullptr;
    TAboutBox* AboutBox = nullptr;
    TInfoDlg* InfoDlg = nullptr;
};

ShellForms& Forms();
// Creates the main window, with its links to the others, then the preview
// window, the about box and the information dialog.
void CreateForms();
// Fills the information dialog and shows it modally.
void ShowInformation(const QString& caption, const QStringList& lines);
// Deletes them in the reverse order.
void DestroyForms();

}  // namespace plovex
