/*
 * Reads a file through a 256 KiB buffer and hands out its bits, most significant first. open()
 * loads the first block; after that advanceByte() steps through it and calls refill() when it is
 * used up. index_, bitsLeft_ and endOfData_ together form the read position, while totalBits_
 * counts what was consumed since open(), across blocks.
 */
#include "mux/bit_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/progress.h"

namespace morvane {

bool BitReader::open(const char* path) {
    close();
    path_ = path;
    file_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file_ < 0) {
        postMessage("Unable to open file %s for reading.", path);
        return false;
    }
    buffer_.assign(kBitReaderBufferBytes, 0);
    totalBits_ = 0;
    if (!refill()) {
        postMessage("Unable to read from file %s.", path);
        close();
        return false;
    }
    return true;
}

void BitReader::close() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
    endOfData_ = true;
    validBytes_ = 0;
    index_ = 0;
}

// Fills the buffer from the file; a short (final), failed or empty read marks
// the end of data once its bytes are used up.
bool BitReader::refill() {
    ssize_t got = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until the buffer is
    // full; a partly filled buffer then means the data has ended.
    while (got < kBitReaderBufferBytes) {
        ssize_t n = ::read(file_, buffer_.data() + got, kBitReaderBufferBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    validBytes_ = static_cast<int32_t>(got);
    index_ = 0;
    bitsLeft_ = 8;
    endOfData_ = got == 0;
    return got > 0;
}

void BitReader::advanceByte() {
    bitsLeft_ = 8;
    if (++index_ < validBytes_) return;
    // A block shorter than the buffer was the last one, so no further read is tried.
    if (validBytes_ < kBitReaderBufferBytes || !refill()) {
        endOfData_ = true;
        validBytes_ = 0;
        index_ = 0;
    }
}

bool BitReader::readBit(uint32_t& bit) {
    if (endOfData_) return false;
    --bitsLeft_;
    bit = (buffer_[index_] >> bitsLeft_) & 1u;
    totalBits_ += 1;
    if (bitsLeft_ == 0) advanceByte();
    return true;
}

bool BitReader::readByte(uint32_t& byte) {
    if (endOfData_) return false;
    byte = buffer_[index_];
    totalBits_ += 8;
    advanceByte();
    return true;
}

bool BitReader::readBits(int n, uint32_t& value) {
    uint32_t v = 0;
    while (n > 0) {
        uint32_t part;
        // Whole bytes are taken only on a byte boundary: 12 bits from a boundary cost one readByte
        // and four readBit calls.
        if (bitsLeft_ == 8 && n >= 8) {
            if (!readByte(part)) return false;
            v = (v << 8) | part;
            n -= 8;
        } else {
            if (!readBit(part)) return false;
            v = (v << 1) | part;
            --n;
        }
    }
    value = v;
    return true;
}

bool BitReader::seekSync(uint32_t pattern, int n) {
    uint32_t bit;
    while (bitsLeft_ != 8) {
        if (!readBit(bit)) return false;
    }
    uint32_t window;
    if (!readBits(n, window)) return false;
    // Shifting a 32-bit value by 32 is undefined, so that width has its own mask; n = 16 gives
    // 0xFFFF.
    const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1);
    while ((window & mask) != pattern) {
        uint32_t byte;
        if (!readByte(byte)) return false;
        window = (window << 8) | byte;
    }
    return true;
}

bool BitReader::skipBytes(double count) {
    while (count >= 1) {
        if (endOfData_) return false;
        // Jump inside the buffer, then take one byte through the refill logic.
        double inside = std::min<double>(validBytes_ - index_ - 1, count - 1);
        // With 10 valid bytes, index_ 2 and count 5, inside is min(7, 4) = 4: index_ moves to 6
        // and readByte takes the fifth byte.
        index_ += static_cast<int32_t>(inside);
        totalBits_ += 8 * inside;
        uint32_t byte;
        if (!readByte(byte)) return false;
        count -= inside + 1;
    }
    return true;
}

}  // namespace morvane
