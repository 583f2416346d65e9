// Builds the conversion dialog over the shell's windows (main window,
// preview window, information dialog, the bound factories and config.ini)
// and makes it the main window's conversion hook.
#pragma once

class TfrmConvert;

namespace kavelo::convert {

// The QuickTime notice's download address (a configuration value).
inline constexpr char kQuickTimeAddress[] = "https://www.apple.com/quicktime/download/";

// Call once, after the shell's forms exist; the dialog lives until they are destroyed.
TfrmConvert* CreateConversionDialog();

}  // namespace kavelo::convert
