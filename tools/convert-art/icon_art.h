// The program icon: a film frame turning into a disc, as PNGs with alpha at
// the freedesktop icon sizes ("kavelo-video-convert-SIZE.png").
#pragma once
#include <QDir>

namespace kavelo::art {

bool writeIcons(const QDir& out);

}  // namespace kavelo::art
