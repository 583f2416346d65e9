// Skin folders beside the program: SKIN0, SKIN1, ... and their files.
#pragma once
#include <QString>
#include <vector>

namespace plovex {

// One line of a skin's "Controls" section: button N at (X, Y).
struct ControlEntry {
    int number;
    int x;
    int y;
};

// ProgramFolder + "/SKIN" + n.
QString SkinFolderPath(int n);
bool SkinExists(int n);
// The "Controls" entries of a skin.ini in file order (at most 1000; lines
// without "=" or "," are skipped; numbers read as the C library's atoi).
std::vector<ControlEntry> ReadControls(const QString& skinIni);
// The strip file of button N: ctrl12 for the home-page button 11.
QString StripFile(const QString& skinFolder, int number);

}  // namespace plovex
