/*
 * Reads and writes single settings without keeping their values in memory: each read loads the
 * file, and each write loads it, changes one key and saves it whole. SetFile must come first, as
 * it chooses between the program folder and the user's folder. Numbers pass through ReadString and
 * WriteString as hexadecimal text.
 */
#include "ini_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ini_file.h"
#include "program_folder.h"

namespace plovex {
namespace {

constexpr char kSection[] = "INI";

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute XDG_CONFIG_HOME counts; an unset, empty or relative one falls back to
    // .config under HOME.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/kavelo-video-convert";
}

bool MakeFolders(const std::string& folder) {
    size_t at = 0;
    do {
        // The search starts after the leading slash: "/home/u/.config" makes "/home", then
        // "/home/u", then the whole path once find returns npos. A folder that already exists is
        // no failure.
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    } while (at != std::string::npos);
    return true;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

void IniStore::Release() { delete this; }

bool IniStore::Initialize() {
    path_.clear();
    userCopy_ = false;
    return true;
}

bool IniStore::Reserved() { return true; }

bool IniStore::SetFile(const char* name) {
    userCopy_ = ::access(ProgramFolder().c_str(), W_OK) != 0;
    path_ = userCopy_ ? UserConfigFolder() + "/" + name : InProgramFolder(name);
    return true;
}

// The check is repeated on each call, so reads move to the user's copy as soon as a first write
// has made it.
std::string IniStore::ReadPath() const {
    if (Exists(path_)) return path_;
    // An installed copy may ship defaults beside the program.
    const std::string name = path_.substr(path_.rfind('/') + 1);
    return InProgramFolder(name);
}

bool IniStore::ReadString(const char* key, const char* defaultText, char* buffer, int size) {
    if (!buffer || size <= 0) return true;
    const auto value = IniFile::Load(ReadPath()).Get(kSection, key);
    std::snprintf(buffer, static_cast<size_t>(size), "%s",
                  value ? value->c_str() : (defaultText ? defaultText : ""));
    return true;
}

bool IniStore::WriteString(const char* key, const char* value) {
    if (path_.empty()) return false;
    // Save puts its temporary file beside path_, so the folder must exist before it runs.
    if (userCopy_ && !MakeFolders(UserConfigFolder())) return false;
    // A first write of the user's copy starts from the shipped settings.
    IniFile ini = IniFile::Load(ReadPath());
    ini.Set(kSection, key, value ? value : "");
    return ini.Save(path_);
}

int32_t IniStore::ReadInt(const char* key, int32_t defaultValue) {
    char defaultText[20];
    // The default takes the same text form as a stored value, so a missing key gives it back
    // exactly: -1 becomes "0xffffffff" and returns as -1.
    std::snprintf(defaultText, sizeof defaultText, "0x%x", static_cast<unsigned>(defaultValue));
    char text[20];
    ReadString(key, defaultText, text, sizeof text);
    unsigned value = 0;
    if (std::sscanf(text, "0x%x", &value) != 1) return 0;
    return static_cast<int32_t>(value);
}

bool IniStore::WriteInt(const char* key, int32_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return WriteString(key, text);
}

// The caller owns the store and ends it with Release, which deletes it; the pointer must not be
// used afterwards.
IniStore* NEW_INISTORE() {
    auto* store = new IniStore;
    if (!store->Initialize()) {
        store->Release();
        return nullptr;
    }
    return store;
}

}  // namespace plovex
