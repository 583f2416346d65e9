/*
 * Stages a disc job's output in a locked work folder and moves it onto its final names all or
 * none. open clears abandoned folders of the same output, then makes and locks a new one, whose
 * path and lock the object holds until discard. newFile and place queue pieces, and commit moves
 * them in that order, undoing the earlier moves when one fails. Replaced files end up inside the
 * work folder, so discard deletes them along with it; it has to run after commit, too.
 */
#include "disc/disc_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/progress.h"
#include "pipeline/file_checks.h"
#include "pipeline/temp_output.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using kavelo::pipeline::exchangePaths;
using kavelo::pipeline::folderOf;
using kavelo::pipeline::renameNoReplace;

// folderOf keeps the closing slash: "/out/film.iso" splits into "/out/" and "film.iso", and its
// work folders start with "/out/.film.iso.work-".
std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

// ".NAME.work-" beside NAME: the start of every work folder of that output.
std::string workPrefix(const std::string& output) {
    return folderOf(output) + "." + nameOf(output) + ".work-";
}

// lstat, so a link to a folder does not count as a folder.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Exchanges the two names; where the file system cannot, in three moves
// through a third name beside first.
int swapPaths(const std::string& first, const std::string& second) {
    if (exchangePaths(first.c_str(), second.c_str()) == 0) return 0;
    // These two errors mean that an exchange is not supported here; any other is a real failure
    // and goes to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    const std::string aside = first + ".swap";
    if (std::rename(second.c_str(), aside.c_str()) != 0) return -1;
    if (std::rename(first.c_str(), second.c_str()) != 0) {
        // The move back may overwrite errno, and the caller builds its message from it.
        const int error = errno;
        std::rename(aside.c_str(), second.c_str());
        errno = error;
        return -1;
    }
    return std::rename(aside.c_str(), first.c_str());
}

bool refused(const std::string& target, const std::string& reason) {
    postMessage("Unable to write %s: %s.", target.c_str(), reason.c_str());
    return false;
}

}  // namespace

void removeAbandonedWorkFolders(const std::string& output) {
    const std::string prefix = workPrefix(output);
    const std::string folder = folderOf(output);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, error)) {
        // Built from folder and not taken from entry.path(), which would start with "./" for an
        // output without a folder and so never match the prefix.
        const std::string path = folder + entry.path().filename().string();
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        // A link or a plain file of such a name fails to open here and is left alone.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A running job holds its folder's lock; a killed one holds nothing.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fs::remove_all(path, error);
            postMessage("Removed an unfinished work folder %s left by an earlier run.",
                        path.c_str());
        }
        ::close(fd);
    }
}

DiscFiles& DiscFiles::operator=(DiscFiles&& other) noexcept {
    if (this == &other) return *this;
    // The move constructor arrives here with default members, for which this does nothing. The
    // exchanges below leave other without folder or lock, so its destructor removes nothing.
    discard();
    folder_ = std::exchange(other.folder_, {});
    lock_ = std::exchange(other.lock_, -1);
    pieces_ = std::exchange(other.pieces_, {});
    announced_ = std::exchange(other.announced_, {});
    return *this;
}

bool DiscFiles::open(const std::string& output) {
    discard();
    const std::string resolved = kavelo::pipeline::followLinks(output);
    removeAbandonedWorkFolders(resolved);
    // Another job's clean-up may remove the folder before it is locked: then
    // it is made again.
    for (int attempt = 0; attempt < 3 && folder_.empty(); ++attempt) {
        // mkdtemp writes the name it chose over the six X's in place.
        std::string pattern = workPrefix(resolved) + "XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            postMessage("Cannot make a work folder beside %s: %s.", output.c_str(),
                        systemReason(errno).c_str());
            return false;
        }
        struct stat info {};
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The lock call waits while a clean-up holds the folder. A link count of 0 afterwards
        // shows that the folder was deleted in the meantime, and the loop tries a new one.
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            folder_ = pattern;
            lock_ = fd;
        } else {
            if (fd >= 0) ::close(fd);
            ::rmdir(pattern.c_str());
        }
    }
    if (folder_.empty())
        postMessage("Cannot keep a work folder beside %s: another job removes it.", output.c_str());
    return !folder_.empty();
}

std::string DiscFiles::newFile(const std::string& target) {
    kavelo::pipeline::TempOutput file;
    if (!file.create(target, true, folder_)) {
        postMessage("Unable to create a file beside %s: %s.", target.c_str(),
                    systemReason(file.error()).c_str());
        return {};
    }
    const std::string staged = file.path();
    file.keep();  // the work folder's now
    place(staged, target, true);
    return staged;
}

std::string DiscFiles::newFolder(const std::string& target) {
    // The name is fixed, so a second call on the same work folder fails because the folder exists.
    // Nothing is queued here; the caller does that with place.
    const std::string path = folder_ + "/disc";  // apart from the titles' names
    if (::mkdir(path.c_str(), 0755) == 0) return path;
    postMessage("Unable to make a folder beside %s: %s.", target.c_str(),
                systemReason(errno).c_str());
    return {};
}

void DiscFiles::place(const std::string& staged, const std::string& target, bool replaceable) {
    pieces_.push_back({staged, target, replaceable});
}

bool DiscFiles::placePiece(Piece& piece, bool replace) {
    const char* staged = piece.staged.c_str();
    const char* target = piece.target.c_str();
    // Twice: a name that appears between the look and the move is looked at again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info {};
        if (::lstat(target, &info) != 0) {
            // The name was free a moment ago, but the move still refuses to overwrite. If the name
            // was taken in between, the next round treats it as an existing target.
            if (renameNoReplace(staged, target) == 0) return true;
            if (errno == EEXIST) continue;
            return refused(piece.target, systemReason(errno));
        }
        if (!replace || !piece.replaceable)
            return refused(piece.target, "it appeared during the job and is kept");
        // A link planted there is exchanged as the link, never followed.
        if (S_ISDIR(info.st_mode) != isFolder(piece.staged))
            return refused(piece.target,
                           S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a folder");
        if (swapPaths(piece.staged, piece.target) != 0)
            return refused(piece.target, systemReason(errno));
        // The staged path now holds the old target. undo needs this mark to know that it must swap
        // back and not just move the piece away.
        piece.exchanged = true;
        return true;
    }
    return refused(piece.target, "it appeared during the job and is kept");
}

void DiscFiles::undo(const Piece& piece) {
    // After an exchange the old target has to return to its name; otherwise the name was free and
    // only has to be vacated.
    if (piece.exchanged)
        swapPaths(piece.staged, piece.target);
    else
        renameNoReplace(piece.target.c_str(), piece.staged.c_str());
}

bool DiscFiles::commit(bool replace) {
    for (size_t i = 0; i < pieces_.size(); ++i) {
        // The failed piece itself was not moved, so undoing starts with the one before it: if the
        // third piece fails, i is 2 and pieces 1 and 0 go back, the latest first.
        if (placePiece(pieces_[i], replace)) continue;
        while (i-- > 0) undo(pieces_[i]);
        return false;
    }
    pieces_.clear();
    // Held back until every piece is in place, so a failed commit announces nothing.
    for (const std::string& name : announced_) announceOutput(name.c_str());
    return true;
}

// The folder is deleted while the lock is still held, so another job's clean-up does not take it
// for abandoned halfway. Closing the descriptor releases the lock. A second call finds an empty
// path and -1 and does nothing.
void DiscFiles::discard() {
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    folder_.clear();
    pieces_.clear();
    announced_.clear();
}

}  // namespace morvane
