/*
 * Creates a uniquely named file and holds its descriptor and path until it is removed. The two are
 * released separately: after closeFd() the file still exists and path() can be used to reopen it.
 */
#include "mux/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace morvane {

bool TempFile::tryIn(const std::string& folder, const char* prefix) {
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    // mkostemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    path_ = name.data();
    return true;
}

bool TempFile::create(const std::string& besidePath, const char* prefix) {
    // A reused object deletes its earlier file first.
    remove();
    std::string::size_type slash = besidePath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : besidePath.substr(0, slash);
    // For "/out.mpg" the slash is at 0 and the folder comes out empty, meaning the root.
    if (folder.empty()) folder = "/";
    if (tryIn(folder, prefix)) return true;
    const char* tmp = getenv("TMPDIR");
    if (tmp && *tmp && tryIn(tmp, prefix)) return true;
    return tryIn("/tmp", prefix);
}

void TempFile::closeFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TempFile::remove() {
    closeFd();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace morvane
