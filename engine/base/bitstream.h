// Buffered most-significant-bit-first writer over a file, with checkpoint and
// restore. Used by the video and the audio encoder.
#pragma once
#include <cstdint>
#include <vector>

namespace morvane {

constexpr int32_t kBitstreamBufferBytes = 262144;

struct BitstreamWriter {
    uint8_t* buffer = nullptr;
    uint64_t pending = 0;       // bits not yet in the buffer, the newest lowest
    int32_t freeBits = 64;      // room left in pending
    int32_t bufferedBytes = 0;  // a multiple of 8: pending is stored 8 bytes at a time
    int64_t filePosition = 0;
    int64_t totalBits = 0;
    int file = -1;
    int32_t writeFailed = 0;
    int32_t errorNumber = 0;  // errno of the first failure; 0 after a write that stored nothing
    std::vector<uint8_t>* sink = nullptr;  // a writer into memory: flushed bytes go here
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

// A writer into memory over the caller's buffer of kBitstreamBufferBytes:
// its bytes are appended to sink, the bits of a last partial byte returned by
// closeMemoryWriter.
void openMemoryWriter(BitstreamWriter& w, uint8_t* buffer, std::vector<uint8_t>* sink);
struct PartialByte {
    uint32_t bits;
    int count;  // 0..7
};
PartialByte closeMemoryWriter(BitstreamWriter& w);
// Appends what a memory writer wrote.
void putBytes(BitstreamWriter& w, const std::vector<uint8_t>& bytes, PartialByte tail);

// Bits (already masked) that fill pending: it is stored and the rest kept.
void putbitsAcross(BitstreamWriter& w, uint64_t bits, int n);

// The n low bits of value, n from 1 to 32, most significant first.
inline void putbits(BitstreamWriter& w, uint32_t value, int n) {
    const uint64_t bits = value & ((uint64_t{1} << n) - 1u);
    w.totalBits += n;
    if (n < w.freeBits) {
        w.pending = (w.pending << n) | bits;
        w.freeBits -= n;
        return;
    }
    putbitsAcross(w, bits, n);
}
// The writer's bit state held in locals while one block's codes are written,
// so that they stay in registers; finish() hands it back. Between put() and
// finish() only the burst may write to the writer (or hold() it first).
class BitBurst {
public:
    explicit BitBurst(BitstreamWriter& w)
        : w_(w), pending_(w.pending), total_(w.totalBits), freeBits_(w.freeBits) {}
    // The n low bits of bits (already masked), n from 1 to 32.
    void put(uint32_t bits, int n) {
        total_ += n;
        if (n < freeBits_) {
            pending_ = (pending_ << n) | bits;
            freeBits_ -= n;
            return;
        }
        hold();
        putbitsAcross(w_, bits, n);
        pending_ = w_.pending;
        freeBits_ = w_.freeBits;
    }
    // The writer as the burst has left it, for writes of its own; the burst
    // then takes it up again with resume().
    BitstreamWriter& hold() {
        w_.pending = pending_;
        w_.freeBits = freeBits_;
        w_.totalBits = total_;
        return w_;
    }
    void resume() {
        pending_ = w_.pending;
        freeBits_ = w_.freeBits;
        total_ = w_.totalBits;
    }
    void finish() { hold(); }

private:
    BitstreamWriter& w_;
    uint64_t pending_;
    int64_t total_;
    int32_t freeBits_;
};

inline void putbit(BitstreamWriter& w, int bit) { putbits(w, static_cast<uint32_t>(bit & 1), 1); }
void alignBits(BitstreamWriter& w);  // zero bits up to the next byte boundary
inline double bitcount(const BitstreamWriter& w) { return static_cast<double>(w.totalBits); }

void checkpoint(BitstreamWriter& w, BitstreamCheckpoint& save);
void restore(BitstreamWriter& w, const BitstreamCheckpoint& save);

}  // namespace morvane
