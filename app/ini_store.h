// IniStore: the GUI's settings object, a table of operations over one
// private-profile file with the section "INI".
#pragma once
#include <cstdint>
#include <string>

namespace plovex {

class IniStore {
public:
    virtual ~IniStore() = default;
    virtual void Release();
    virtual bool Initialize();
    virtual bool Reserved();
    // Settings file `name` in the program folder. When that folder is not
    // writable (an installed copy) writes go to
    // $XDG_CONFIG_HOME/kavelo-video-convert/ and reads prefer that copy.
    virtual bool SetFile(const char* name);
    // At most size - 1 characters, zero-terminated; the default when the key
    // or the file is missing.
    virtual bool ReadString(const char* key, const char* defaultText, char* buffer, int size);
    virtual bool WriteString(const char* key, const char* value);
    // Values are kept as "0x%x"; a value of another form reads as 0.
    virtual int32_t ReadInt(const char* key, int32_t defaultValue);
    virtual bool WriteInt(const char* key, int32_t value);

    const std::string& Path() const { return path_; }

private:
    std::string ReadPath() const;
    std::string path_;
    bool userCopy_ = false;  // path_ lies in the user's configuration folder
};

// A new, initialised store, or null.
IniStore* NEW_INISTORE();

}  // namespace plovex
