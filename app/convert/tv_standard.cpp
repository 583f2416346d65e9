/*
 * Translates the stored "TV" text to the engine's standard number and back, and builds the submenu
 * for changing it. Picking an item writes its name; the check marks come from reading the key
 * again.
 */
#include "tv_standard.h"

#include <QActionGroup>
#include <QMenu>

namespace kavelo::convert {

// Case and outer blanks are ignored: " ntsc " gives 0, while "SECAM" gives 1, PAL.
int tvStandardOf(const QString& stored) {
    return stored.trimmed().compare("NTSC", Qt::CaseInsensitive) == 0 ? kTvNtsc : kTvPal;
}

QString tvStandardName(int standard) { return standard == kTvNtsc ? "NTSC" : "PAL"; }

QMenu* makeTvStandardMenu(QWidget* parent,
                          std::function<QString(const QString&, const QString&)> read,
                          std::function<void(const QString&, const QString&)> write) {
    auto* menu = new QMenu("TV Standard", parent);
    auto* group = new QActionGroup(menu);
    for (const char* name : {"PAL", "NTSC"}) {
        QAction* item = menu->addAction(name);
        item->setCheckable(true);
        group->addAction(item);
        // triggered fires on a user's choice but not on setChecked, so refreshing the marks below
        // writes nothing.
        QObject::connect(item, &QAction::triggered, menu, [write, name] { write("TV", name); });
    }
    // Checked on every opening, so another writer of the key shows through.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, read] {
        const bool pal = tvStandardOf(read("TV", "PAL")) == kTvPal;
        menu->actions().at(0)->setChecked(pal);
        menu->actions().at(1)->setChecked(!pal);
    });
    return menu;
}

}  // namespace kavelo::convert
