/*
 * Examines paths before a conversion opens them and answers with a reason in words, or an empty
 * string when nothing stands in the way. The output check resolves symbolic links first, so that
 * type, permissions and folder are those of the file really written.
 */
#include "pipeline/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavelo::pipeline {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        char buffer[4096];
        const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer - 1);
        // readlink fails on anything that is not a link, a missing file included, and that ends
        // the chain.
        if (n <= 0) return current;
        const std::string link(buffer, static_cast<size_t>(n));
        // A relative link counts from its own folder: /v/a.avi linking to b.avi gives /v/b.avi.
        current = link[0] == '/' ? link : folderOf(current) + link;
    }
    return current;
}

OutputPolicy& outputPolicy() {
    static OutputPolicy policy;
    return policy;
}

bool sameFile(const std::string& first, const std::string& second) {
    struct stat a, b;
    // Device and inode together identify a file, so hard links match too.
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string outputProblem(const std::string& target) {
    if (target.empty()) return "no file name";
    const std::string file = followLinks(target);
    struct stat info {};
    // A target that does not exist yet passes on to the folder check alone.
    if (stat(file.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return "it is a folder";
        if (!S_ISREG(info.st_mode)) return "it is not a regular file";
        // No write permission for anyone marks a file read-only, also for root.
        if (access(file.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)
            return "it is read-only";
    }
    const std::string folder = folderOf(file);
    // Creating a file needs both write and search permission on the folder; a bare name means the
    // current one.
    if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        return std::string("its folder cannot be written: ") + std::strerror(errno);
    return {};
}

std::string inputProblem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    return {};
}

}  // namespace kavelo::pipeline
