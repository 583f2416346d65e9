// Buffered most-significant-bit-first reader over a file; used by the stream
// scans and by the SuperVCD scan-offset pass.
#pragma once
#include <cstdint>
#include <vector>

namespace morvane {

constexpr int32_t kBitReaderBufferBytes = 262144;

class BitReader {
public:
    BitReader() = default;
    ~BitReader() { close(); }
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    // Opens the file and reads its first block; failures go to the message hook.
    bool open(const char* path);
    void close();

    bool readBit(uint32_t& bit);
    bool readBits(int n, uint32_t& value);  // n = 1..32
    // Moves to the next byte boundary, then just past the next n-bit pattern.
    bool seekSync(uint32_t pattern, int n);
    // Skips whole bytes from a byte boundary.
    bool skipBytes(double count);

    double bitsConsumed() const { return totalBits_; }
    double bytePosition() const { return totalBits_ / 8; }
    bool endOfData() const { return endOfData_; }

private:
    bool refill();
    void advanceByte();
    bool readByte(uint32_t& byte);

    int file_ = -1;
    std::vector<uint8_t> buffer_;
    int32_t validBytes_ = 0;
    int32_t index_ = 0;
    int32_t bitsLeft_ = 8;
    double totalBits_ = 0;
    bool endOfData_ = true;
    const char* path_ = "";
};

}  // namespace morvane
