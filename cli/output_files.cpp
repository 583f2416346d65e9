#include "output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

std::string tooLong(const char* which, size_t bytes) {
    return std::string(which) + " name is too long (at most " + std::to_string(bytes - 1) +
           " bytes)";
}

bool exists(const std::string& path) {
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0;  // a dangling link exists too
}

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

std::string defaultOutputName(const std::string& input, int32_t presetType) {
    return replaceExtension(input, isAviPreset(presetType) ? ".avi" : ".mpg");
}

std::vector<std::string> filesWritten(const std::string& output, int32_t presetType) {
    if (isAviPreset(presetType)) return {output};
    return {output, replaceExtension(output, presetType < 2 ? ".m1v" : ".m2v"),
            replaceExtension(output, ".mp2")};
}

std::string checkNameLengths(const std::string& input, const std::string& output,
                             int32_t presetType) {
    const NameBuffers bytes = isAviPreset(presetType) ? kAviNameBytes : kMpegNameBytes;
    if (input.size() >= bytes.input) return tooLong("INPUT", bytes.input);
    if (output.size() >= bytes.output) return tooLong("OUTPUT", bytes.output);
    return {};
}

std::string checkFilesWritten(const std::string& input, const std::vector<std::string>& files,
                              bool overwrite) {
    struct stat inputStat {};
    bool haveInput = ::stat(input.c_str(), &inputStat) == 0;
    for (const std::string& file : files) {
        if (!exists(file)) continue;
        struct stat fileStat {};
        if (haveInput && ::stat(file.c_str(), &fileStat) == 0 && sameFile(inputStat, fileStat)) {
            return "'" + file + "' is the input file; choose another OUTPUT";
        }
        if (!overwrite) return "'" + file + "' exists; use -y to overwrite it";
    }
    return {};
}

PartialFiles::PartialFiles(const std::vector<std::string>& files, bool keepStreams) {
    // The first file is the output; the others are the elementary streams.
    const size_t count = keepStreams ? std::min<size_t>(files.size(), 1) : files.size();
    for (size_t i = 0; i < count; ++i) {
        if (!exists(files[i])) paths_.push_back(files[i]);
    }
}

void PartialFiles::remove() const {
    for (const std::string& path : paths_) ::unlink(path.c_str());
}

}  // namespace kavelo::cli
