#include "convert_modes.h"

#include <QStringList>
#include <array>

namespace kavelo::convert {
namespace {

constexpr const char* kAviLower = "*.avi|*.avi|*.*|*.*";
constexpr const char* kAviUpper = "*.AVI|*.AVI|*.*|*.*";
constexpr const char* kMpgLower = "*.mpg|*.mpg|*.*|*.*";
constexpr const char* kAll =
    "All Files|*.*|*.AVI|*.AVI|*.WMV|*.WMV|*.ASF|*.ASF|*.MPG|*.MPG|*.MOV|*.MOV|*.MP4|*.MP4";

constexpr std::array<ModeSpec, 8> kModes{{
    {0, false, kAviLower, kMpgLower, "mpg"},
    {2, false, kAviLower, kMpgLower, "mpg"},
    {1, false, kAviUpper, kMpgLower, "mpg"},
    {4, false, kAviUpper, "*.MPG|*.MPG|*.*|*.*", "mpg"},
    {3, false, kAviLower, kMpgLower, "mpg"},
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
