/*
 * Holds one row of settings per conversion mode and turns its filter pairs into the form Qt's file
 * dialogs take. modeSpec picks the row by the mode's number; the row's filter strings then go
 * through qtNameFilters.
 */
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

using namespace kavelo::modes;

// In the order of plovex::ConversionMode.
constexpr std::array<ModeSpec, 8> kModes{{
    {"AVI to MPG1", kMpeg1, false, kVideoFiles, kMpgLower, "mpg"},
    {"AVI to MPG2", kMpeg2, false, kVideoFiles, kMpgLower, "mpg"},
    {"AVI to VCD", kVideoCd, false, kVideoFiles, kMpgLower, "mpg"},
    {"AVI to DVD", kDvd, false, kVideoFiles, "*.MPG|*.MPG|*.*|*.*", "mpg"},
    {"AVI to SVCD", kSuperVcd, false, kVideoFiles, kMpgLower, "mpg"},
    {"ALL to DivX", kAllToDivx, false, kAll, "*.AVI|*.AVI", "avi"},
    {"ALL to AVI", kAllToAvi, false, kAll, "*.AVI|*.AVI", "avi"},
    {"MOV to AVI", -1, true, "*.MOV|*.MOV|*.*|*.*", "*.AVI|*.AVI|*.*|*.*", "AVI"},
}};

// "*.AVI" -> "*.AVI *.avi"; "*.*" stays.
QString bothCases(const QString& pattern) {
    // "*.MP4" gives "*.MP4 *.mp4". A list is doubled as a whole, capitals first; mixed case such
    // as "*.Mp4" is not listed.
    QString lower = pattern.toLower(), upper = pattern.toUpper();
    return lower == upper ? pattern : upper + ' ' + lower;
}

}  // namespace

const ModeSpec& modeSpec(plovex::ConversionMode mode) {
    // The enum value is the row index, so a new mode needs its row at the same position. at()
    // throws std::out_of_range for a value beyond the table.
    return kModes.at(static_cast<size_t>(mode));
}

QString qtNameFilters(const char* pairs) {
    const QStringList parts = QString::fromLatin1(pairs).split('|');
    QStringList filters;
    // Steps over whole pairs; a last description without a pattern is dropped. kMpgLower becomes
    // "*.mpg (*.MPG *.mpg);;*.* (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + " (" + bothCases(parts[i + 1]) + ")";
    }
    return filters.join(";;");
}

}  // namespace kavelo::convert
