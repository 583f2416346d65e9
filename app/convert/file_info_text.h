// The lines the information button puts into the information dialog.
#pragma once
#include <QString>
#include <QStringList>

namespace kavelo::convert {

// The notice, the support line, the file's name and size, then the engine's
// report with each CR LF pair starting a new line.
QStringList fileInfoLines(const QString& input, const QString& engineText,
                          const QString& supportEmail);

// Size in bytes, or -1 when the file cannot be opened for reading.
qint64 readableFileSize(const QString& path);

}  // namespace kavelo::convert
