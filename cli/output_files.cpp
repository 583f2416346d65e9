/*
 * Derives default output names and checks the input and output before a conversion. The checks
 * change nothing on disk and report a text that is empty when they pass; the two output checks add
 * the exit status for a refusal. They describe the moment they run and hold no file open, so a
 * later open can still fail.
 */
#include "output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "options.h"

namespace kavelo::cli {
namespace {

// Bytes of the engine's input and output name buffers, with the final NUL: the
// MPEG job's, then the transcoder's.
struct NameBuffers {
    size_t input, output;
};
constexpr NameBuffers kMpegNameBytes{260, 256};
constexpr NameBuffers kAviNameBytes{261, 261};

// bytes includes the NUL, so a buffer of 256 is reported as at most 255 bytes.
std::string tooLong(const char* which, size_t bytes) {
    return std::string(which) + " name is too long (at most " + std::to_string(bytes - 1) +
           " bytes)";
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The folder OUTPUT goes into, through a symbolic link as the engine follows it.
std::string folderOfOutput(const std::string& output) {
    char real[PATH_MAX];
    std::string file = output;
    // realpath fails for a file that does not exist yet; the folder is then taken from the name as
    // given.
    if (::realpath(output.c_str(), real)) file = real;
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/clip.mpg" the text before the slash is empty, so the root is named explicitly.
    return slash == 0 ? "/" : file.substr(0, slash);
}

// Why an existing or new OUTPUT cannot be written; empty when it can.
std::string unwritable(const std::string& output) {
    struct stat info {};
    if (::stat(output.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return "it is a folder";
        if (!S_ISREG(info.st_mode)) return "it is not a regular file";
        // No write permission for anyone marks a file read-only, also for root.
        if (::access(output.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)
            return "it is read-only";
    }
    // Tested for an existing OUTPUT too, so a writable file in a closed folder is still refused.
    const std::string folder = folderOfOutput(output);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "its folder " + quoted(folder) + " cannot be written: " + std::strerror(errno);
    return {};
}

}  // namespace

std::string replaceExtension(const std::string& path, const std::string& extension) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // In "a.b/movie" the dot belongs to the folder, so the extension is appended instead of
    // cutting the path at "a".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + extension;
    }
    return path.substr(0, dot) + extension;
}

std::string defaultOutputName(const std::string& input, int32_t presetType) {
    return replaceExtension(input, modes::isTranscode(presetType) ? ".avi" : ".mpg");
}

std::string checkNameLengths(const std::string& input, const std::string& output,
                             int32_t presetType) {
    const NameBuffers bytes = modes::isTranscode(presetType) ? kAviNameBytes : kMpegNameBytes;
    // The comparison is >= because the NUL needs a byte: for MPEG 259 bytes pass and 260 do not.
    if (input.size() >= bytes.input) return tooLong("INPUT", bytes.input);
    if (output.size() >= bytes.output) return tooLong("OUTPUT", bytes.output);
    return {};
}

std::string checkInput(const std::string& input) {
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0 || ::access(input.c_str(), R_OK) != 0)
        return "cannot read " + quoted(input) + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "cannot read " + quoted(input) + ": it is not a regular file";
    return {};
}

OutputRefusal checkOutput(const std::string& input, const std::string& output, bool overwrite) {
    struct stat inputStat {
    }, outputStat{};
    const bool exists = ::lstat(output.c_str(), &outputStat) == 0;  // a dangling link too
    // Device and inode are compared, not names, which also catches links and other spellings of
    // the input. This comes before the overwrite test, so -y cannot permit writing over the input.
    if (exists && ::stat(input.c_str(), &inputStat) == 0 &&
        ::stat(output.c_str(), &outputStat) == 0 && inputStat.st_dev == outputStat.st_dev &&
        inputStat.st_ino == outputStat.st_ino)
        return {quoted(output) + " is the input file; choose another OUTPUT", kExitUsage};
    // Comes before the "exists" refusal, so that nobody is told to use -y on a file that -y could
    // not help with.
    if (std::string why = unwritable(output); !why.empty())
        return {"cannot write " + quoted(output) + ": " + why, kExitFailed};
    if (exists && !overwrite)
        return {quoted(output) + " exists; use -y to overwrite it", kExitUsage};
    return {};
}

OutputRefusal checkFolderOutput(const std::string& output, bool overwrite) {
    struct stat info {};
    const bool exists = ::stat(output.c_str(), &info) == 0;
    if (exists && !S_ISDIR(info.st_mode))
        return {"cannot write " + quoted(output) + ": it is not a folder", kExitFailed};
    // Without its trailing slashes "out/dvd/" has the parent "out"; otherwise the missing folder
    // itself would be tested. The size test keeps "/" intact.
    std::string folder = output;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string writable = exists ? output : folderOfOutput(folder);
    if (::access(writable.c_str(), W_OK | X_OK) != 0)
        return {"cannot write " + quoted(output) + ": " + std::strerror(errno), kExitFailed};
    if (exists && !overwrite)
        return {quoted(output) + " exists; use -y to overwrite it", kExitUsage};
    return {};
}

}  // namespace kavelo::cli
