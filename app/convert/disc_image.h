// Whether DVD conversions make a disc image (name.iso) instead of an MPEG
// file, kept in "config.ini" as key "DiscImage" ("1" on, "0" or missing off).
#pragma once
#include <QString>
#include <functional>

class QAction;
class QObject;

namespace kavelo::convert {

bool discImageOn(const QString& stored);

// A checkable "Disc Image" item showing and storing the key.
QAction* makeDiscImageItem(QObject* parent,
                           std::function<QString(const QString&, const QString&)> read,
                           std::function<void(const QString&, const QString&)> write);

}  // namespace kavelo::convert
