// What the conversion dialog needs from the rest of the program: the main
// window, the preview and information windows, the two factories and the
// settings file. The program fills it once at start-up.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class MorvaneEngine;
struct MorvaneDiscJob;
typedef bool (*MorvaneProgressCallback)(int32_t percent, int32_t userValue);
class Tessaly;

namespace kavelo::convert {

struct ConvertLinks {
    QWidget* mainWindow = nullptr;  // hidden while the dialog is open
    QWidget* preview = nullptr;     // the engines draw into its native window
    // Shows (true) or hides (false) the preview window's welcome picture.
    std::function<void(bool)> showPreviewPicture;
    // Fills the information dialog (caption, lines) and shows it modally.
    std::function<void(const QString&, const QStringList&)> showInformation;
    std::function<MorvaneEngine*()> newEngine;  // NEW_MORVANE
    std::function<Tessaly*()> newMovConverter;  // NEW_TESSALY
    // MORVANE_MAKE_DISC: a DVD image instead of an MPEG file ("Disc Image").
    std::function<bool(const MorvaneDiscJob&, MorvaneProgressCallback, int32_t)> makeDisc;
    // Hands the engine's error and warning texts to a sink (diagnostics off).
    std::function<void(void (*)(const char*))> listenToEngine;
    // "config.ini" key access: read(key, default), write(key, value).
    std::function<QString(const QString&, const QString&)> readSetting;
    std::function<void(const QString&, const QString&)> writeSetting;
    QString supportEmail;
    QString quickTimeAddress;
};

}  // namespace kavelo::convert
