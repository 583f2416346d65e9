// Opening the help page and the home page with the desktop's programs:
// xdg-open first, then each command of $BROWSER in turn. When none of them
// can open it, a message names the file or address, so that the user can
// open it by hand.
#pragma once
#include <QString>

class QWidget;

namespace plovex {

// `what` names the target in the message ("the help page"). Returns at once;
// the message, when needed, comes once every program has failed.
void OpenExternally(const QString& target, const QString& what, QWidget* owner);

}  // namespace plovex
