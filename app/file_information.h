// Fills the information dialog with a file's facts and the engine's report,
// as the main window's "File Info..." and the conversion dialog's information
// button both show them.
#pragma once
#include <QString>

namespace plovex {

class TInfoDlg;

void FillFileInformation(TInfoDlg& dialog, const QString& file, const QString& engineText);

}  // namespace plovex
