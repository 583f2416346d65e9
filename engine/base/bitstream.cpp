/*
 * Collects bits in a 64-bit word, stores full words most significant byte first in a buffer, and
 * empties the buffer into a file or a memory sink. A write failure is sticky: later output is
 * dropped while the counters keep moving, and the close reports it. checkpoint and restore let a
 * caller rewind a file writer and encode a stretch again. Closing comes last, since it stores an
 * incomplete word and so ends the 8-byte steps of the buffer.
 */
#include "base/bitstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/progress.h"
#include "base/run_context.h"

namespace morvane {
namespace {

// A failed or short write must never pass as success: it marks the writer and
// the whole run, and the stage reports it.
void markWriteFailed(BitstreamWriter& w, int errorNumber) {
    // The first errno is kept, because later failures tend to be consequences of it.
    if (!w.writeFailed) w.errorNumber = errorNumber;
    w.writeFailed = 1;
    encodingRun().writeError = true;
}

// write may take part of the data, so the loop goes on from where it stopped. A result of 0 counts
// as a failure with error number 0.
void writeAll(BitstreamWriter& w, const uint8_t* data, size_t length) {
    while (length > 0 && !w.writeFailed) {
        ssize_t n = ::write(w.file, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            markWriteFailed(w, n < 0 ? errno : 0);
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void flushBuffer(BitstreamWriter& w) {
    if (w.sink) {
        w.sink->insert(w.sink->end(), w.buffer, w.buffer + w.bufferedBytes);
    } else if (w.bufferedBytes > 0 && !w.writeFailed) {
        writeAll(w, w.buffer, static_cast<size_t>(w.bufferedBytes));
    }
    // Reset even after a failure, so that storeWord's index stays inside the buffer.
    w.bufferedBytes = 0;
}

// The buffer's size is a multiple of 8, so whole words always fit.
void storeWord(BitstreamWriter& w, uint64_t word) {
    if (!w.writeFailed) {
        // The swap puts the oldest bits, the high end of the word, first in memory on a
        // little-endian machine.
        word = __builtin_bswap64(word);
        std::memcpy(w.buffer + w.bufferedBytes, &word, 8);
    }
    w.bufferedBytes += 8;
    if (w.bufferedBytes == kBitstreamBufferBytes) flushBuffer(w);
}

// The whole bytes of pending into the buffer; a last partial byte is dropped.
void storeWholeBytes(BitstreamWriter& w) {
    // With 19 bits used, the shift drops 3 and two bytes are stored. At most 7 bytes are added,
    // and a full buffer has already been flushed, so they fit.
    const int used = 64 - w.freeBits;
    const uint64_t whole = w.pending >> (used % 8);
    for (int k = used / 8 - 1; k >= 0 && !w.writeFailed; --k)
        w.buffer[w.bufferedBytes++] = static_cast<uint8_t>(whole >> (8 * k));
}

}  // namespace

bool bitstreamOpen(BitstreamWriter& w, const char* path) {
    w = BitstreamWriter{};
    w.file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (w.file < 0) {
        postMessage("Unable to open file %s for writing: %s.", path, systemReason(errno).c_str());
        return false;
    }
    w.buffer = static_cast<uint8_t*>(std::malloc(kBitstreamBufferBytes));
    if (!w.buffer) {
        ::close(w.file);
        w.file = -1;
        postMessage("Unable to allocate memory for bitstream file %s.", path);
        return false;
    }
    return true;
}

bool bitstreamClose(BitstreamWriter& w) {
    if (w.file >= 0) {
        storeWholeBytes(w);
        flushBuffer(w);
        // A restore can leave bytes of an abandoned longer attempt past the end.
        struct stat st;
        // Pipes and devices can be neither positioned nor cut, so they skip this.
        if (::fstat(w.file, &st) == 0 && S_ISREG(st.st_mode)) {
            const off_t end = ::lseek(w.file, 0, SEEK_CUR);
            if (end < 0 || ::ftruncate(w.file, end) != 0) markWriteFailed(w, errno);
        }
        if (::close(w.file) != 0) markWriteFailed(w, errno);
    }
    std::free(w.buffer);
    const bool ok = !w.writeFailed;
    const int32_t failed = w.writeFailed, errorNumber = w.errorNumber;
    // The writer is reset so that a second close finds no file or buffer; the failure marks are
    // put back for the stage to report.
    w = BitstreamWriter{};
    w.writeFailed = failed;
    w.errorNumber = errorNumber;
    return ok;
}

void openMemoryWriter(BitstreamWriter& w, uint8_t* buffer, std::vector<uint8_t>* sink) {
    w = BitstreamWriter{};
    w.buffer = buffer;
    w.sink = sink;
}

// The caller keeps ownership of the buffer. After 19 bits the sink gains two bytes and the low 3
// bits of pending are returned.
PartialByte closeMemoryWriter(BitstreamWriter& w) {
    storeWholeBytes(w);
    flushBuffer(w);
    const int count = (64 - w.freeBits) % 8;
    return {static_cast<uint32_t>(w.pending & ((1u << count) - 1u)), count};
}

// Goes through putbits because the target may stand in the middle of a byte.
void putBytes(BitstreamWriter& w, const std::vector<uint8_t>& bytes, PartialByte tail) {
    size_t k = 0;
    for (; k + 4 <= bytes.size(); k += 4) {
        putbits(w,
                uint32_t(bytes[k]) << 24 | uint32_t(bytes[k + 1]) << 16 |
                    uint32_t(bytes[k + 2]) << 8 | bytes[k + 3],
                32);
    }
    for (; k < bytes.size(); ++k) putbits(w, bytes[k], 8);
    if (tail.count) putbits(w, tail.bits, tail.count);
}

// With freeBits 5 and n 12, the top 5 bits complete the word, the low 7 stay in pending and
// freeBits becomes 57. When n equals freeBits, pending ends up empty.
void putbitsAcross(BitstreamWriter& w, uint64_t bits, int n) {
    // n <= 32 and n >= freeBits, so freeBits is below 64 here.
    const int rest = n - w.freeBits;
    storeWord(w, (w.pending << w.freeBits) | (bits >> rest));
    w.pending = bits & ((uint64_t{1} << rest) - 1u);
    w.freeBits = 64 - rest;
}

void alignBits(BitstreamWriter& w) {
    const int partial = (64 - w.freeBits) % 8;
    if (partial != 0) putbits(w, 0, 8 - partial);
}

void checkpoint(BitstreamWriter& w, BitstreamCheckpoint& save) {
    save.bytes.resize(kBitstreamBufferBytes);
    std::memcpy(save.bytes.data(), w.buffer, kBitstreamBufferBytes);
    // The file offset is saved too, as flushes after the checkpoint move it.
    off_t pos = ::lseek(w.file, 0, SEEK_CUR);
    if (pos < 0) markWriteFailed(w, errno);
    w.filePosition = pos;
    save.state = w;
}

void restore(BitstreamWriter& w, const BitstreamCheckpoint& save) {
    uint8_t* buffer = w.buffer;
    std::memcpy(buffer, save.bytes.data(), kBitstreamBufferBytes);
    if (::lseek(w.file, save.state.filePosition, SEEK_SET) < 0) markWriteFailed(w, errno);
    // A failure since the checkpoint must outlive the rewind, so it is merged into the restored
    // state; an error number already saved there wins.
    const int32_t failed = w.writeFailed, errorNumber = w.errorNumber;
    w = save.state;
    w.buffer = buffer;
    if (failed && !w.writeFailed) w.errorNumber = errorNumber;
    w.writeFailed |= failed;
}

}  // namespace morvane
