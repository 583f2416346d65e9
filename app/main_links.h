// What the main window needs from the rest of the program: the conversion
// dialog, the about and information windows, the engine factory and the
// settings file. The program fills it once at start-up; tests give stand-ins.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "conversion_mode.h"

class MorvaneEngine;

namespace plovex {

struct MainLinks {
    // Opens the conversion dialog in a mode (centred on the main window).
    std::function<void(ConversionMode)> openConversion;
    std::function<void()> showAbout;  // modally
    // Fills the information dialog (caption, lines) and shows it modally.
    std::function<void(const QString&, const QStringList&)> showInformation;
    std::function<MorvaneEngine*()> newEngine;  // NEW_MORVANE
    // "config.ini" key access: read(key, default), write(key, value).
    std::function<QString(const QString&, const QString&)> readSetting;
    std::function<void(const QString&, const QString&)> writeSetting;
    QString supportEmail;
};

}  // namespace plovex
