// The private-profile text format ("[Section]" lines, "Key=Value" lines, CR LF
// or LF): a small reader and an atomic writer.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plovex {

class IniFile {
public:
    // Loads the file; a missing or unreadable file gives an empty document.
    static IniFile Load(const std::string& path);

    // The value of key in section (names compare ignoring case; the value is
    // trimmed of surrounding blanks), or nothing.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // The section's "Key=Value" lines as written (comments and blank lines left
    // out); empty when the section is missing.
    std::vector<std::string> SectionLines(const std::string& section) const;
    // Replaces the key's line or appends it to the section, creating the
    // section at the end when missing.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Writes a temporary file beside `path` and renames it over `path`.
    bool Save(const std::string& path) const;

private:
    int FindSection(const std::string& section) const;  // header line index or -1
    int SectionEnd(int header) const;                   // index after the last line
    std::vector<std::string> lines_;
    std::string newline_ = "\n";
};

}  // namespace plovex
