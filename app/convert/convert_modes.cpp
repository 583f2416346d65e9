#include "convert_modes.h"

#include <QStringList>
#include <array>

namespace kavelo::convert {
namespace {

// The MPEG modes read any video file: the common kinds first, then all files.
constexpr const char* kVideoFiles =
    "Video files|*.avi *.mp4 *.m4v *.mov *.3gp *.mkv *.webm *.mpg *.mpeg *.vob *.ts *.m2ts "
    "*.mts *.wmv *.asf *.flv *.ogv *.dv|All files|*.*";
constexpr const char* kMpgLower = "*.mpg|*.mpg|*.*|*.*";
constexpr const char* kAll =
    "All Files|*.*|*.AVI|*.AVI|*.WMV|*.WMV|*.ASF|*.ASF|*.MPG|*.MPG|*.MOV|*.MOV|*.MP4|*.MP4";

constexpr std::array<ModeSpec, 8> kModes{{
    {0, false, kVideoFiles, kMpgLower, "mpg"},
    {2, false, kVideoFiles, kMpgLower, "mpg"},
    {1, false, kVideoFiles, kMpgLower, "mpg"},
    {4, false, kVideoFiles, "*.MPG|*.MPG|*.*|*.*", "mpg"},
    {3, false, kVideoFiles, kMpgLower, "mpg"},
    {kModeAllToDivx, false, kAll, "*.AVI|*.AVI", "avi"},
    {kModeAllToAvi, false, kAll, "*.AVI|*.AVI", "avi"},
    {-1, true, "*.MOV|*.MOV|*.*|*.*", "*.AVI|*.AVI|*.*|*.*", "AVI"},
}};

// "*.AVI" -> "*.AVI *.avi"; "*.*" stays.
QString bothCases(const QString& pattern) {
    QString lower = pattern.toLower(), upper = pattern.toUpper();
    return lower == upper ? pattern : upper + ' ' + lower;
}

}  // namespace

const ModeSpec& modeSpec(plovex::ConversionMode mode) {
    return kModes.at(static_cast<size_t>(mode));
}

QString qtNameFilters(const char* pairs) {
    const QStringList parts = QString::fromLatin1(pairs).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + " (" + bothCases(parts[i + 1]) + ")";
    }
    return filters.join(";;");
}

}  // namespace kavelo::convert
