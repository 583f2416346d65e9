#include "file_info_text.h"

#include <QFile>
#include <QFileInfo>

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
    lines << engineText.split("\r\n");
    return lines;
}

}  // namespace kavelo::convert
