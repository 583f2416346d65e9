// Checks on the files a conversion reads and writes, made before any work.
#pragma once
#include <atomic>
#include <string>

namespace kavelo::pipeline {

// Process-wide: whether a finished output replaces a file of its name (the
// default) or fails, keeping that file.
struct OutputPolicy {
    std::atomic<bool> replace{true};
};
OutputPolicy& outputPolicy();

// True when both names lead to the same existing file.
bool sameFile(const std::string& first, const std::string& second);

// Why target cannot be written as an output (it is a folder, a read-only
// file, or its folder is missing or closed to us); empty when it can.
std::string outputProblem(const std::string& target);

// The file a symbolic link names (followed to its end, also when that file
// does not exist yet); other paths unchanged.
std::string followLinks(const std::string& path);

// Why path cannot be read as an input: a FIFO, socket or device would block
// or never end, so only regular files are taken. Empty when it can.
std::string inputProblem(const std::string& path);

// The folder part of path with its final "/", empty for a bare name.
std::string folderOf(const std::string& path);

}  // namespace kavelo::pipeline
