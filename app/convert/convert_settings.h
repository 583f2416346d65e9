// The dialog's keys of "config.ini" ("TV", "LastDir"), read and written
// through IniStore: one store per access, as everywhere in the shell.
#pragma once
#include <QString>

namespace kavelo::convert {

QString readConfigValue(const QString& key, const QString& defaultValue);
void writeConfigValue(const QString& key, const QString& value);

}  // namespace kavelo::convert
