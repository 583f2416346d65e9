// The television standard of disc conversions, kept in "config.ini" as key
// "TV" ("PAL" or "NTSC", PAL when missing or unknown).
#pragma once
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace kavelo::convert {

constexpr int kTvNtsc = 0;
constexpr int kTvPal = 1;

// The engine's standard number for a stored value.
int tvStandardOf(const QString& stored);
// "PAL" or "NTSC" for the engine's standard number.
QString tvStandardName(int standard);

// A "TV Standard" submenu with exclusive PAL and NTSC items showing and
// storing the key.
QMenu* makeTvStandardMenu(QWidget* parent,
                          std::function<QString(const QString&, const QString&)> read,
                          std::function<void(const QString&, const QString&)> write);

}  // namespace kavelo::convert
