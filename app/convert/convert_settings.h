// The program's settings file (config::kSettingsFile): every key of the main
// window ("Index", "TV", "DiscImage") and of the dialog ("LastDir"), read and
// written through IniStore, one store per access.
#pragma once
#include <QString>

namespace kavelo::convert {

QString readConfigValue(const QString& key, const QString& defaultValue);
void writeConfigValue(const QString& key, const QString& value);

}  // namespace kavelo::convert
