/*
 * Makes the menu item that mirrors the stored disc image switch and writes each later change back.
 */
#include "disc_image.h"

#include <QAction>

namespace kavelo::convert {

bool discImageOn(const QString& stored) { return stored.trimmed() == "1"; }

QAction* makeDiscImageItem(QObject* parent,
                           std::function<QString(const QString&, const QString&)> read,
                           std::function<void(const QString&, const QString&)> write) {
    auto* item = new QAction("Disc Image", parent);
    item->setCheckable(true);
    item->setChecked(discImageOn(read("DiscImage", "0")));
    // Connected after setChecked, so showing the stored value does not write it back. The lambda
    // keeps its own copy of `write`.
    QObject::connect(item, &QAction::toggled, item,
                     [write](bool on) { write("DiscImage", on ? "1" : "0"); });
    return item;
}

}  // namespace kavelo::convert
