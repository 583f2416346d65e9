// The program's icon, drawn by code: a ring around a play sign on a navy tile.
#pragma once
#include <QPixmap>

namespace plovex {

QPixmap ProgramIcon(int size = 48);

}  // namespace plovex
