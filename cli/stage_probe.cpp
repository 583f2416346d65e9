/*
 * Tells which stage of a job is running from the files this process has open. openForWriting
 * searches /proc/self/fd for a descriptor on the wanted path and reads its access mode from
 * fdinfo, so it depends on Linux's proc file system. stageStarting asks about the video stream,
 * then the audio stream, and otherwise goes by the previous stage.
 */
#include "stage_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kavelo::cli {
namespace {

// The access mode of descriptor fd from /proc/self/fdinfo.
bool writable(const char* fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%s", fd);
    std::FILE* info = std::fopen(path, "re");
    if (!info) return false;
    unsigned long flags = 0;
    bool found = false;
    char line[128];
    while (!found && std::fgets(line, sizeof line, info)) {
        // The kernel prints the flags in octal, hence %lo.
        found = std::sscanf(line, "flags: %lo", &flags) == 1;
    }
    std::fclose(info);
    // O_RDONLY is 0 and cannot be tested as a bit, so the access mode is masked out and compared.
    return found && (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

bool openForWriting(const std::string& absolutePath) {
    char real[PATH_MAX];
    // Descriptors name the file by its real path.
    const std::string wanted = ::realpath(absolutePath.c_str(), real) ? real : absolutePath;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    bool open = false;
    while (dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        char link[PATH_MAX];
        const std::string fdPath = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(fdPath.c_str(), link, sizeof link - 1);
        // readlink adds no NUL, so the string is built from the returned length.
        if (n <= 0 || std::string(link, static_cast<size_t>(n)) != wanted) continue;
        // A read-only descriptor does not end the search, since the same file may also be open for
        // writing through another.
        if (writable(entry->d_name)) {
            open = true;
            break;
        }
    }
    ::closedir(fds);
    return open;
}

// Made absolute at once, so a later change of the current folder does not matter.
StageProbe::StageProbe(const std::string& videoStream, const std::string& audioStream)
    : video_(absolutePath(videoStream)), audio_(absolutePath(audioStream)) {}

std::string StageProbe::stageStarting(const std::string& previous) const {
    if (openForWriting(video_)) return "video";
    if (openForWriting(audio_)) return "sound";
    if (previous.empty()) return "video";
    // The sound coded beside the video reports after it, from a recording.
    return previous == "video" ? "sound" : "multiplex";
}

}  // namespace kavelo::cli
