// Read-only file with 64-bit positions for the AVI reader. Failures are
// MyWin32Error / MyError with the reader's texts.
#pragma once
#include <cstddef>
#include <cstdint>

namespace morvane {

class File64 {
public:
    explicit File64(const char* path);  // throws "Couldn't open %s: %%s"
    ~File64();
    File64(const File64&) = delete;
    File64& operator=(const File64&) = delete;

    int64_t size() const { return size_; }  // when it was opened
    int64_t currentSize() const;             // now: the file may shrink under us
    // Reads up to size bytes at position; returns the count read (short only at end of file).
    size_t readAt(int64_t position, void* buffer, size_t size) const;
    // Reads exactly size bytes or throws.
    void readExact(int64_t position, void* buffer, size_t size) const;

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

// Sequential reads through a block buffer, for scanning the movie data.
class BufferedScan {
public:
    explicit BufferedScan(const File64& file) : file_(file) {}
    // Copies size bytes at position into out; false when they pass the end of the file.
    bool read(int64_t position, void* out, size_t size);

private:
    static constexpr size_t kBlock = 1 << 16;
    const File64& file_;
    uint8_t block_[kBlock];
    int64_t blockStart_ = -1;
    size_t blockBytes_ = 0;
};

}  // namespace morvane
