// The conversion dialog's background (320 x 120) and its button strips:
// close 3 x 13 x 15, information 3 x 24 x 24, Convert and Cancel 3 x 64 x 25
// (frames normal, pressed, mouse over), magenta outside.
#pragma once
#include <QDir>

namespace kavelo::art {

bool writeDialogArt(const QDir& out);

}  // namespace kavelo::art
