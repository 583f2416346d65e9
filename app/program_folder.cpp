/*
 * Keeps one folder string for the whole process, filled on first use from the executable's link or
 * set by an override. An empty string means "not known yet".
 */
#include "program_folder.h"

#include <unistd.h>

#include <climits>

namespace plovex {
namespace {

std::string& Folder() {
    static std::string folder;
    return folder;
}

std::string ExecutableFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    if (n <= 0) return ".";
    const std::string exe(path, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/opt/app/prog" gives "/opt/app". For "/prog" the part before the slash is empty, which
    // would read as not known yet, so "/" is returned.
    return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace

const std::string& ProgramFolder() {
    if (Folder().empty()) Folder() = ExecutableFolder();
    return Folder();
}

void OverrideProgramFolder(const std::string& folder) { Folder() = folder; }

std::string InProgramFolder(const std::string& name) {
    const std::string& folder = ProgramFolder();
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace plovex
