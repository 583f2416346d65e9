/*
 * Reads and writes single settings as UTF-8 text. Each call makes a store, names the file before
 * touching the key and releases the store; with no store, a read gives the default and a write
 * does nothing.
 */
#include "convert_settings.h"

#include <vector>

#include "app_config.h"
#include "ini_store.h"

namespace kavelo::convert {
namespace {

constexpr int kValueSize = 4096;  // a folder name fits

}  // namespace

QString readConfigValue(const QString& key, const QString& defaultValue) {
    plovex::IniStore* store = plovex::NEW_INISTORE();
    if (!store) return defaultValue;
    std::vector<char> buffer(kValueSize, '\0');
    store->SetFile(plovex::config::kSettingsFile);
    // The toUtf8() temporaries live until this call returns, so their pointers stay valid
    // throughout it.
    store->ReadString(key.toUtf8().constData(), defaultValue.toUtf8().constData(), buffer.data(),
                      kValueSize);
    store->Release();
    return QString::fromUtf8(buffer.data());
}

void writeConfigValue(const QString& key, const QString& value) {
    plovex::IniStore* store = plovex::NEW_INISTORE();
    if (!store) return;
    store->SetFile(plovex::config::kSettingsFile);
    store->WriteString(key.toUtf8().constData(), value.toUtf8().constData());
    store->Release();
}

}  // namespace kavelo::convert
