/*
 * Keeps a settings text as a list of raw lines and works on them directly, so comments, blank
 * lines and unknown entries survive a load, a change and a save. Load fills the list, Get and
 * SectionLines scan from a section's header to the next header, Set changes or adds lines, and
 * Save writes the whole list back. No index is kept: each lookup parses the lines anew.
 */
#include "ini_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace plovex {
namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The section name of a "[Name]" line, or nothing.
std::optional<std::string> HeaderName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    // Text after the bracket is ignored and inner blanks are trimmed, so "[ INI ] x" names "INI".
    // "[]" gives an empty name, which still counts as a header and ends the section before it.
    return Trim(t.substr(1, close - 1));
}

bool IsComment(const std::string& line) {
    const std::string t = Trim(line);
    return t.empty() || t.front() == ';';
}

std::string KeyOf(const std::string& line) {
    const auto eq = line.find('=');
    return eq == std::string::npos ? Trim(line) : Trim(line.substr(0, eq));
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
    IniFile ini;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The CR is removed so that it does not end up in values. One CR LF line is enough to make
        // Save end every line with CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            ini.newline_ = "\r\n";
        }
        ini.lines_.push_back(line);
    }
    return ini;
}

int IniFile::FindSection(const std::string& section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto name = HeaderName(lines_[i]);
        if (name && SameName(*name, section)) return static_cast<int>(i);
    }
    return -1;
}

int IniFile::SectionEnd(int header) const {
    // With "[A]" at 0, "x=1" at 1, a blank at 2 and "[B]" at 3, end runs to 3 and steps back to 2,
    // so a new key lands above the blank line.
    int end = header + 1;
    while (end < static_cast<int>(lines_.size()) && !HeaderName(lines_[end])) ++end;
    // New keys go after the last non-blank line of the section.
    while (end > header + 1 && Trim(lines_[end - 1]).empty()) --end;
    return end;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    const int header = FindSection(section);
    if (header < 0) return std::nullopt;
    for (int i = header + 1; i < static_cast<int>(lines_.size()) && !HeaderName(lines_[i]); ++i) {
        const auto eq = lines_[i].find('=');
        if (eq == std::string::npos || IsComment(lines_[i])) continue;
        // Only the first '=' splits the line: "a=b=c" gives "b=c". Of duplicate keys the first one
        // wins, and Set replaces that same one.
        if (SameName(KeyOf(lines_[i]), key)) return Trim(lines_[i].substr(eq + 1));
    }
    return std::nullopt;
}

std::vector<std::string> IniFile::SectionLines(const std::string& section) const {
    std::vector<std::string> out;
    const int header = FindSection(section);
    if (header < 0) return out;
    for (int i = header + 1; i < static_cast<int>(lines_.size()) && !HeaderName(lines_[i]); ++i) {
        if (!IsComment(lines_[i])) out.push_back(lines_[i]);
    }
    return out;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string entry = key + "=" + value;
    int header = FindSection(section);
    if (header < 0) {
        lines_.push_back("[" + section + "]");
        lines_.push_back(entry);
        return;
    }
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (!IsComment(lines_[i]) && lines_[i].find('=') != std::string::npos &&
            SameName(KeyOf(lines_[i]), key)) {
            lines_[i] = entry;
            return;
        }
    }
    lines_.insert(lines_.begin() + end, entry);
}

bool IniFile::Save(const std::string& path) const {
    std::string text;
    for (const std::string& line : lines_) text += line + newline_;
    // The temporary file lies in the folder of path, so rename stays within one file system and
    // swaps the text in one step. mkstemp writes the final name into this string, which therefore
    // cannot be const.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    // fsync comes before the rename, so path is not switched to data that has yet to reach the
    // disk.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Closed in a statement of its own, so that the descriptor is given back even when writing
    // failed.
    const bool closed = ::close(fd) == 0;
    if (written && closed && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

}  // namespace plovex
