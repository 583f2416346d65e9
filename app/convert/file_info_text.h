// The file-information report that the main window's "File Info..." and the
// conversion dialog's information button show in the information dialog.
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class MorvaneEngine;

namespace kavelo::convert {

// The notice, the support line, the file's name and size, then the engine's
// report, a line for each of its CR LF or LF breaks (a final break ends it).
QStringList fileInfoLines(const QString& input, const QString& engineText,
                          const QString& supportEmail);

// Size in bytes, or -1 when the file cannot be opened for reading.
qint64 readableFileSize(const QString& path);

// The engine's report on a file (OpenInfo, GetInfoText, CloseInfo); nothing
// when the engine cannot read it. The caller still owns the engine.
std::optional<QString> engineReport(MorvaneEngine& engine, const QString& file);

}  // namespace kavelo::convert
