#include "output_files.h"

#include <sys/stat.h>

namespace kavelo::cli {
namespace {

// Bytes of the engine's input path and output name buffers, with the final NUL.
constexpr size_t kInputNameBytes = 260;
constexpr size_t kOutputNameBytes = 256;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string replaceExtension(const std::string& path, const std::string& extension) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + extension;
    }
    return path.substr(0, dot) + extension;
}

std::string defaultOutputName(const std::string& input) { return replaceExtension(input, ".mpg"); }

std::vector<std::string> filesWritten(const std::string& output, int32_t presetType) {
    return {output, replaceExtension(output, presetType < 2 ? ".m1v" : ".m2v"),
            replaceExtension(output, ".mp2")};
}

std::string checkNameLengths(const std::string& input, const std::string& output) {
    if (input.size() >= kInputNameBytes) {
        return "INPUT name is too long (at most " + std::to_string(kInputNameBytes - 1) + " bytes)";
    }
    if (output.size() >= kOutputNameBytes) {
        return "OUTPUT name is too long (at most " + std::to_string(kOutputNameBytes - 1) +
               " bytes)";
    }
    return {};
}

std::string checkFilesWritten(const std::string& input, const std::vector<std::string>& files,
                              bool overwrite) {
    struct stat inputStat {};
    bool haveInput = ::stat(input.c_str(), &inputStat) == 0;
    for (const std::string& file : files) {
        struct stat fileStat {};
        if (::lstat(file.c_str(), &fileStat) != 0) continue;  // a dangling link exists too
        if (haveInput && ::stat(file.c_str(), &fileStat) == 0 && sameFile(inputStat, fileStat)) {
            return "'" + file + "' is the input file; choose another OUTPUT";
        }
        if (!overwrite) return "'" + file + "' exists; use -y to overwrite it";
    }
    return {};
}

}  // namespace kavelo::cli
