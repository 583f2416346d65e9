// Shared pieces of the fuzz targets: the input as a file, and seed files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavelo::fuzz {

// The bytes as an unnamed in-memory file; path() names it for open().
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size);
    ~MemoryFile();
    const std::string& path() const { return path_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace kavelo::fuzz
