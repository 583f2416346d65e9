/*
 * Collects what the information dialog shows about a file: engineReport fetches the engine's text,
 * and fileInfoLines puts the notice, name and size before it.
 */
#include "file_info_text.h"

#include <QFile>
#include <QFileInfo>

#include "morvane.h"

namespace kavelo::convert {

qint64 readableFileSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.size();
}

QStringList fileInfoLines(const QString& input, const QString& engineText,
                          const QString& supportEmail) {
    const QString hyphens(14, '-');
    QStringList lines{"Notice:",
                      "    You can send Email to us about the information,",
                      "    if the file can not be converted !",
                      hyphens + "  " + supportEmail + "  " + hyphens,
                      "File Name: " + QFileInfo(input).fileName(),
                      "",
                      "File Size: " + QString::number(readableFileSize(input)),
                      ""};
    QString report = engineText;
    report.replace("\r\n", "\n");
    // Without this, split would add an empty last line: "a\r\nb\r\n" gives just "a" and "b". An
    // empty report still gives one empty line.
    if (report.endsWith('\n')) report.chop(1);
    lines << report.split('\n');
    return lines;
}

std::optional<QString> engineReport(MorvaneEngine& engine, const QString& file) {
    // A file that does not open returns before CloseInfo, which pairs with a successful OpenInfo
    // only.
    if (!engine.OpenInfo(file.toUtf8().constData())) return std::nullopt;
    const char* text = engine.GetInfoText();
    QString report = QString::fromUtf8(text ? text : "");
    engine.CloseInfo();
    return report;
}

}  // namespace kavelo::convert
