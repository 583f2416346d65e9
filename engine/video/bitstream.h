// Buffered most-significant-bit-first writer over a file, with checkpoint and
// restore. Used by the video and the audio encoder.
#pragma once
#include <cstdint>
#include <vector>

namespace morvane {

constexpr int32_t kBitstreamBufferBytes = 262144;

struct BitstreamWriter {
    uint8_t* buffer = nullptr;
    uint8_t currentByte = 0;
    int32_t bufferedBytes = 0;
    int32_t freeBits = 8;
    int64_t filePosition = 0;
    double totalBits = 0;
    int file = -1;
    int32_t writeFailed = 0;
};

struct BitstreamCheckpoint {
    BitstreamWriter state;
    std::vector<uint8_t> bytes;  // kBitstreamBufferBytes once taken
};

// Creates or truncates the file. Failures go to the message hook.
bool bitstreamOpen(BitstreamWriter& w, const char* path);
// Writes the buffered whole bytes (unless a write failed), closes, frees.
// False when any write failed.
bool bitstreamClose(BitstreamWriter& w);

// Bits that reach or cross the end of the current byte.
void putbitsAcross(BitstreamWriter& w, uint32_t value, int n);

// The n low bits of value, n from 1 to 32, most significant first.
inline void putbits(BitstreamWriter& w, uint32_t value, int n) {
    if (n < w.freeBits) {
        w.currentByte = static_cast<uint8_t>((w.currentByte << n) | (value & ((1u << n) - 1u)));
        w.freeBits -= n;
        w.totalBits += n;
        return;
    }
    putbitsAcross(w, value, n);
}
inline void putbit(BitstreamWriter& w, int bit) { putbits(w, static_cast<uint32_t>(bit & 1), 1); }
void alignBits(BitstreamWriter& w);  // zero bits up to the next byte boundary
inline double bitcount(const BitstreamWriter& w) { return w.totalBits; }

void checkpoint(BitstreamWriter& w, BitstreamCheckpoint& save);
void restore(BitstreamWriter& w, const BitstreamCheckpoint& save);

}  // namespace morvane
