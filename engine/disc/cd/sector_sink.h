// Raw sectors written in order to an image file, and a program file read
// pack by pack.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disc/cd/cd_sector.h"

namespace morvane::disc {

// A program file read pack by pack.
class PackReader {
public:
    explicit PackReader(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~PackReader() {
        if (f_) std::fclose(f_);
    }
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    bool seek(uint32_t index);
    bool next(uint8_t* pack) {
        return f_ && std::fread(pack, 1, kForm2DataSize, f_) == kForm2DataSize;
    }
    bool read(uint32_t index, uint8_t* pack) { return seek(index) && next(pack); }

private:
    FILE* f_;
};

// Writes raw sectors in order to a file descriptor.
class SectorSink {
public:
    explicit SectorSink(int fd) : fd_(fd) { buffer_.reserve(kBatch * kRawSectorSize); }
    uint32_t next() const { return next_; }

    void form1(Subheader sh, const uint8_t* data) {
        makeForm1Sector(sector_, next_, sh, data);
        push();
    }
    void form2(Subheader sh, const uint8_t* data) {
        makeForm2Sector(sector_, next_, sh, data);
        push();
    }
    void empty(uint32_t until, Subheader sh = {}) {
        static const uint8_t zeros[kForm2DataSize] = {};
        while (next_ < until) form2(sh, zeros);
    }
    bool flush();  // false once a write failed

private:
    static constexpr size_t kBatch = 256;
    void push() {
        buffer_.insert(buffer_.end(), sector_.begin(), sector_.end());
        ++next_;
        if (buffer_.size() >= kBatch * kRawSectorSize) flush();
    }

    int fd_;
    uint32_t next_ = 0;
    bool failed_ = false;
    RawSector sector_{};
    std::vector<uint8_t> buffer_;
};

}  // namespace morvane::disc
