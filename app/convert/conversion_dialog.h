// Builds the conversion dialog over the shell's windows (main window,
// preview window, information dialog, the bound factories and config.ini)
// and opens it for the main window.
#pragma once
#include "conversion_mode.h"

class TfrmConvert;

namespace kavelo::convert {

// The QuickTime notice's download address (a configuration value).
inline constexpr char kQuickTimeAddress[] = "https://www.apple.com/quicktime/download/";

// Call once, after the shell's forms exist; the dialog lives until they are destroyed.
TfrmConvert* CreateConversionDialog();
// Shows the dialog in a mode, centred on the main window; nothing before it is built.
void OpenConversionDialog(plovex::ConversionMode mode);

}  // namespace kavelo::convert
