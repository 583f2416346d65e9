#include "pipeline/temp_output.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace kavelo::pipeline {
namespace {

// Permissions an ordinary new file gets (0666 less the umask); mkstemp makes 0600.
mode_t defaultFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool TempOutput::create(const std::string& target) {
    discard();
    if (target.empty() || target.back() == '/') return false;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + base + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    fchmod(fd, defaultFileMode());
    close(fd);
    path_ = name.data();
    target_ = target;
    return true;
}

bool TempOutput::commit() {
    if (path_.empty()) return false;
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    path_.clear();
    return true;
}

void TempOutput::discard() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace kavelo::pipeline
