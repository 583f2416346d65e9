/*
 * Finds skin folders and button strips by name and reads button positions from a skin's settings.
 */
#include "skin_files.h"

#include <QDir>
#include <cstdlib>

#include "ini_file.h"
#include "program_folder.h"

namespace plovex {
namespace {

constexpr size_t kMaxEntries = 1000;

}  // namespace

QString SkinFolderPath(int n) {
    return QString::fromStdString(InProgramFolder("SKIN" + std::to_string(n)));
}

bool SkinExists(int n) { return QDir(SkinFolderPath(n)).exists(); }

std::vector<ControlEntry> ReadControls(const QString& skinIni) {
    std::vector<ControlEntry> entries;
    for (const std::string& line : IniFile::Load(skinIni.toStdString()).SectionLines("Controls")) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The search starts at the "=", so a comma before it doesn't count. "3=120,45" gives
        // button 3 at (120, 45).
        const auto comma = line.find(',', eq);
        if (comma == std::string::npos) continue;
        // atoi stops at the first character that isn't part of a number and gives 0 where there is
        // none, so "45,7" after the first comma still reads as 45.
        entries.push_back({std::atoi(line.substr(0, eq).c_str()),
                           std::atoi(line.substr(eq + 1, comma - eq - 1).c_str()),
                           std::atoi(line.substr(comma + 1).c_str())});
        if (entries.size() == kMaxEntries) break;
    }
    return entries;
}

QString StripFile(const QString& skinFolder, int number) {
    // Buttons 11 and 12 both use ctrl12.bmp.
    return QString("%1/ctrl%2.bmp").arg(skinFolder).arg(number == 11 ? 12 : number);
}

}  // namespace plovex
