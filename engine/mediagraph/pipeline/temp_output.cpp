/*
 * Reserves a hidden, uniquely named file and later turns it into the target by a rename, so the
 * target name does not show a half-written output. path_ carries the ownership: it is set while a
 * temporary file is held and empty after commit, keep or discard. A failed commit leaves it set,
 * so the move can be retried or the file discarded.
 */
#include "pipeline/temp_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "pipeline/file_checks.h"

namespace kavelo::pipeline {
namespace {

// Permissions an ordinary new file gets (0666 less the umask); mkstemp makes 0600.
mode_t defaultFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int renameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // These two mean that the flag is unsupported; other errors, EEXIST among them, are final.
    // link also refuses an existing name, so the fallback does not overwrite either.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(from, to) != 0) return -1;
    unlink(from);
    return 0;
}

int exchangePaths(const char* first, const char* second) {
    return renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}

bool TempOutput::create(const std::string& target, bool extensionLast, const std::string& within) {
    // A second create first removes the file still held from an earlier one.
    discard();
    error_ = EINVAL;
    if (target.empty() || target.back() == '/') return false;
    target_ = followLinks(target);
    const std::string folder = within.empty() ? folderOf(target_) : within + "/";
    std::string name = target_.substr(folderOf(target_).size());
    std::string extension;
    const size_t dot = name.rfind('.');
    // "film.avi" becomes ".film.part-XXXXXX.avi". A name such as ".avi" has its dot at 0 and is
    // kept whole, as it has no stem.
    if (extensionLast && dot != std::string::npos && dot > 0) {
        extension = name.substr(dot);
        name.erase(dot);
    }
    std::string pattern = folder + "." + name + ".part-XXXXXX" + extension;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // The suffix length tells where the six X end: 4 for ".avi", 0 without an extension.
    const int fd = mkostemps(buffer.data(), static_cast<int>(extension.size()), O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    fchmod(fd, defaultFileMode());
    // Just the name is reserved here; the writer opens the file by its path.
    close(fd);
    path_ = buffer.data();
    error_ = 0;
    return true;
}

bool TempOutput::commit(bool replace) {
    if (path_.empty()) return false;
    const int result = replace ? std::rename(path_.c_str(), target_.c_str())
                               : renameNoReplace(path_.c_str(), target_.c_str());
    if (result != 0) {
        error_ = errno;
        return false;
    }
    // Gives up ownership, so the destructor does not try to unlink the old name.
    path_.clear();
    return true;
}

void TempOutput::discard() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
}

}  // namespace kavelo::pipeline
